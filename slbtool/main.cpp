// slbtool: makes, lists, takes apart, edits, checks and draws slide and block libraries.
// This file holds the command table and the dispatch; the commands are in cmd_*.cpp.
#include <signal.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli.h"

struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  int (*run)(const CommandLine& line);
  std::set<std::string> flags;         // options without a value
  std::set<std::string> valued;        // options that take a value
  size_t min_args, max_args;
};

int UsageError(const CommandLine& line, const std::string& what) {
  const Command& c = *line.command;
  fprintf(stderr, "slbtool: %s\nusage: slbtool %s\n(slbtool %s --help tells more)\n", what.c_str(),
          c.synopsis, c.name);
  return kExitUsage;
}

namespace {

const Command kCommands[] = {
    {"create", "create LIB",
     "Makes a new, empty library LIB: the 32-byte header and the terminating directory entry,\n"
     "68 bytes. An existing file is never overwritten.\n",
     CmdCreate, {}, {}, 1, 1},
    {"list", "list [--json] LIB",
     "Lists the members of LIB, one a line: name, offset, size in bytes, and what it holds (a\n"
     "slide with its format level and screen size; a block with its compressed and\n"
     "uncompressed sizes). A damaged member is marked with what is wrong.\n"
     "  --json  the same as one JSON object\n",
     CmdList, {"--json"}, {}, 1, 1},
    {"extract", "extract [--raw] [--force] LIB NAME [OUT] | extract --all [--raw] [--force] LIB DIR",
     "Writes member NAME of LIB to OUT (default: NAME.sld for a slide, NAME.dxs for a block, in\n"
     "the current directory): a slide as its .sld bytes, a block as its decompressed drawing.\n"
     "The name is matched exactly, or else ignoring case.\n"
     "  --all    every member into DIR (made when missing), each under its own name\n"
     "  --raw    a block's gzip data as stored (NAME.dxs.gz), unchecked; any member's bytes\n"
     "  --force  overwrite existing files (otherwise they are refused)\n",
     CmdExtract, {"--all", "--raw", "--force"}, {}, 2, 3},
    {"delete", "delete LIB NAME",
     "Removes member NAME from LIB. The library is backed up to LIB's name with the extension\n"
     ".bak, locked, written anew into a temporary file beside it and moved into place; on any\n"
     "failure it stays as it was.\n",
     CmdDelete, {}, {}, 2, 2},
    {"replace", "replace LIB NAME FILE",
     "Replaces member NAME of LIB with FILE, keeping its place in the directory: for a slide,\n"
     "FILE must be a sound slide; for a block, FILE is the drawing, compressed here (or stored\n"
     "as it is when it is gzip data already). Backup, lock and temporary file as for delete.\n",
     CmdReplace, {}, {}, 3, 3},
    {"verify", "verify LIB",
     "Checks LIB: its header; its directory (terminating entry, offsets ascending and contiguous,\n"
     "file length); every slide's header and record stream; every block's prefix (length and\n"
     "tag) and its gzip data in full. Prints one line a problem and exits with 2 when there is\n"
     "any, or one line that says the library is sound and exits with 0.\n",
     CmdVerify, {}, {}, 1, 1},
    {"render", "render LIB NAME OUT.svg",
     "Draws slide NAME of LIB as an SVG picture: its vectors, offset and common-endpoint\n"
     "vectors and solid fills in their colours, on a black screen of the slide's proportions.\n",
     CmdRender, {}, {}, 3, 3},
    {"sheet", "sheet [--columns N] LIB OUT.svg",
     "Draws every slide of LIB in a grid of cells, each with its name, the way an icon menu\n"
     "shows them. A slide that cannot be read is crossed out, reported, and makes the exit\n"
     "status 2.\n"
     "  --columns N  cells a row (default 4)\n",
     CmdSheet, {}, {"--columns"}, 2, 2},
};

void PrintHelp(const Command& c) { printf("usage: slbtool %s\n\n%s", c.synopsis, c.help); }

const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void PrintOverview(FILE* to) {
  fprintf(to, "usage: slbtool COMMAND [OPTIONS] ARGS...\n\n"
              "Makes, lists, edits, checks and draws slide libraries (.slb) and block libraries "
              "(.dxl).\n\n");
  for (const Command& c : kCommands) fprintf(to, "  slbtool %s\n", c.synopsis);
  fprintf(to, "\nslbtool COMMAND --help tells more. Exit status: 0 success, 1 usage error, "
              "2 failure.\n");
}

int RunCommand(const Command& c, int argc, char** argv) {
  CommandLine line;
  line.command = &c;
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options_end && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        options_end = true;
      } else if (a == "--help" || a == "-h") {
        PrintHelp(c);
        return kExitOk;
      } else if (c.flags.count(a)) {
        line.opts[a] = "";
      } else if (c.valued.count(a)) {
        if (i + 1 >= argc) return UsageError(line, a + " needs a value");
        line.opts[a] = argv[++i];
      } else {
        return UsageError(line, "unknown option " + a + " for " + c.name);
      }
      continue;
    }
    line.args.push_back(a);
  }
  if (line.args.size() < c.min_args) return UsageError(line, std::string("too few arguments for ") + c.name);
  if (line.args.size() > c.max_args) return UsageError(line, std::string("too many arguments for ") + c.name);
  return c.run(line);
}

}  // namespace

int main(int argc, char** argv) {
  // cp and mv run as children; their statuses must be obtainable.
  signal(SIGCHLD, SIG_DFL);
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && argc > 2) {
      const Command* c = FindCommand(argv[2]);
      if (c != nullptr) {
        PrintHelp(*c);
        return kExitOk;
      }
    }
    PrintOverview(stdout);
    return kExitOk;
  }
  const Command* c = FindCommand(name);
  if (c == nullptr) {
    fprintf(stderr, "slbtool: unknown command \"%s\"\n", name.c_str());
    PrintOverview(stderr);
    return kExitUsage;
  }
  return RunCommand(*c, argc - 2, argv + 2);
}
