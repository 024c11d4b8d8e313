// slbtool: makes, lists, takes apart, edits, checks and draws slide and block libraries.
// This file holds the command table, the option parsing and the dispatch; the commands are in
// cmd_*.cpp.
#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "korvane_version.h"
#include "runprog.h"

namespace {

// The options every command takes besides its own.
const OptionRow kCommonOptions[] = {
    {"help", nullptr, "this text", 'h'},
    {"version", nullptr, "the version of slbtool", 'V'},
};

// Kept apart because render and sheet share them through WithDrawingOptions. This array must stay
// above kCommands, whose initialiser reads it.
const OptionRow kDrawingOptions[] = {
    {"format", "png|svg", "the picture's format (default: png when OUT ends in .png, else svg)"},
    {"width", "N", "the picture's width in pixels; the drawing is scaled to it, keeping its "
                       "proportions"},
    {"height", "N", "the picture's height; with --width as well, the drawing is fitted into "
                         "both and centred"},
};

// The command's own options come first, so its help lists them ahead of the shared ones.
std::vector<OptionRow> WithDrawingOptions(std::vector<OptionRow> own) {
  own.insert(own.end(), std::begin(kDrawingOptions), std::end(kDrawingOptions));
  return own;
}

// One row a command: its name, usage forms, help text, function, options, and the least and
// greatest number of arguments. The numbers count what is left once the options are taken out:
// extract takes 2 to 3 because LIB NAME and LIB DIR are two and OUT makes a third. SIZE_MAX sets
// no upper limit. A command added here is found, parsed and listed without further code.
const Command kCommands[] = {
    {"create", "create LIB [FILE...]\ncreate LIB --from LIST",
     "Makes a new library LIB holding the FILEs, or the files that LIST names, in that order;\n"
     "with none, an empty library of 68 bytes. LIB's name decides its kind: a block library\n"
     "when it ends in .dxl, which takes drawings (FILE.dxs, compressed here, or FILE.dxs.gz);\n"
     "a slide library otherwise, which takes sound slides. Each member is named as sldlibadd\n"
     "and blklibadd name it: FILE's base name without its extension, upper-cased, at most 31\n"
     "characters; two files that give one name are refused. LIB is written whole or not at\n"
     "all, and an existing file is never overwritten.\n"
     "LIST holds one path a line; blank lines and lines that start with # are left out, blanks\n"
     "around a path do not count, and a relative path is taken from LIST's folder (from the\n"
     "working directory when LIST is -, standard input).\n",
     CmdCreate, {{"from", "LIST", "the files named in LIST (- is standard input)"}}, 1, SIZE_MAX},
    {"add", "add LIB FILE...\nadd LIB --from LIST",
     "Adds the FILEs (or the files LIST names, as for create) at the end of LIB in one rewrite,\n"
     "in the order given: sound slides to a slide library, drawings to a block library (its\n"
     "members decide which it is; an empty one is a block library when its name ends in .dxl).\n"
     "Names follow sldlibadd and blklibadd; a name that LIB holds already, or that two files\n"
     "give, stops the run before anything is written, and every clash is named. The result is\n"
     "byte for byte what the same runs of sldlibadd would make. Backup, lock and temporary file\n"
     "as for delete.\n",
     CmdAdd, {{"from", "LIST", "the files named in LIST (- is standard input)"}}, 1, SIZE_MAX},
    {"list", "list [--json] LIB",
     "Lists the members of LIB, one a line: name, offset, size in bytes, and what it holds (a\n"
     "slide with its format level and screen size; a block with its compressed and\n"
     "uncompressed sizes). A damaged member is marked with what is wrong.\n",
     CmdList, {{"json", nullptr, "the same as one JSON object"}}, 1, 1},
    {"extract", "extract [--raw] [--force] LIB NAME [OUT]\nextract --all [--raw] [--force] LIB DIR",
     "Writes member NAME of LIB to OUT (default: NAME.sld for a slide, NAME.dxs for a block, in\n"
     "the current directory; - is standard output): a slide as its .sld bytes, a block as its\n"
     "decompressed drawing. The name is matched exactly, or else ignoring case.\n",
     CmdExtract,
     {{"all", nullptr, "every member into DIR (made when missing), each under its own name"},
      {"raw", nullptr, "a block's gzip data as stored (NAME.dxs.gz), unchecked; any member's bytes"},
      {"force", nullptr, "overwrite existing files (otherwise they are refused)"}},
     2, 3},
    {"delete", "delete LIB NAME",
     "Removes member NAME from LIB. The library is backed up to LIB's name with the extension\n"
     ".bak, locked, written anew into a temporary file beside it and moved into place; on any\n"
     "failure it stays as it was.\n",
     CmdDelete, {}, 2, 2},
    {"replace", "replace LIB NAME FILE",
     "Replaces member NAME of LIB with FILE, keeping its place in the directory: for a slide,\n"
     "FILE must be a sound slide; for a block, FILE is the drawing, compressed here (or stored\n"
     "as it is when it is gzip data already). Backup, lock and temporary file as for delete.\n",
     CmdReplace, {}, 3, 3},
    {"rename", "rename LIB OLD NEW",
     "Renames member OLD of LIB to NEW: 1 to 31 characters, no control characters, and no other\n"
     "member of that name (in any case). NEW is taken as it is, not upper-cased. The members'\n"
     "bytes and order stay. Backup, lock and temporary file as for delete.\n",
     CmdRename, {}, 3, 3},
    {"order", "order LIB NAME...",
     "Puts the named members first, in the order given, and the others after them as they\n"
     "were: the order in which the host shows the icons. The members' bytes stay. Backup, lock\n"
     "and temporary file as for delete.\n",
     CmdOrder, {}, 2, SIZE_MAX},
    {"verify", "verify LIB",
     "Checks LIB: its header; its directory (terminating entry, offsets ascending and contiguous,\n"
     "file length); every slide's header and record stream; every block's prefix (length and\n"
     "tag) and its gzip data in full. Prints one line a problem and exits with 2 when there is\n"
     "any, or one line that says the library is sound and exits with 0.\n",
     CmdVerify, {}, 1, 1},
    {"render", "render [--format png|svg] [--width N] [--height N] LIB NAME OUT",
     "Draws slide NAME of LIB as an SVG or PNG picture (OUT - is standard output): its vectors,\n"
     "offset and common-endpoint vectors and solid fills in their colours, on a black screen of\n"
     "the slide's proportions, one picture unit a pixel unless --width or --height say\n"
     "otherwise. A PNG picture is antialiased and has the SVG picture's geometry and colours.\n",
     CmdRender, WithDrawingOptions({}), 3, 3},
    {"sheet", "sheet [--columns N] [--format png|svg] [--width N] [--height N] LIB OUT",
     "Draws every slide and block of LIB in a grid of cells, each with its name, the way an\n"
     "icon menu shows them, as an SVG or PNG picture (OUT - is standard output). A block is\n"
     "its drawing fitted into the cell. A member that cannot be read or drawn is crossed out,\n"
     "reported, and makes the exit status 2.\n",
     CmdSheet, WithDrawingOptions({{"columns", "N", "cells a row, 1 to 100 (default 4)"}}), 2, 2},
};

void PrintVersion() {
  printf("slbtool (Korvane add-on tools) %s\n"
         "Copyright (c) 2026 the Korvane add-on tools authors. BSD 2-Clause licence.\n",
         KORVANE_VERSION);
}

// Each option with its text, the text wrapped to the terminal's usual width.
void PrintOptions(const std::vector<OptionRow>& options) {
  // Two passes are needed: the help texts start in one column, which is known only once the
  // longest head has been measured.
  std::vector<std::string> heads;
  size_t width = 0;
  for (const OptionRow& o : options) {
    // An option without a letter gets four blanks, as wide as "-h, ", so that the long names line
    // up.
    heads.push_back((o.letter ? std::string("-") + o.letter + ", " : std::string("    ")) + "--" +
                    o.name + (o.value ? std::string(" ") + o.value : ""));
    width = std::max(width, heads.back().size());
  }
  // For render the longest head is "    --format png|svg" with 20 characters, so the help text
  // starts after 24 columns and has 68 left of the 92.
  const size_t indent = 2 + width + 2, kLine = 92;
  for (size_t i = 0; i < options.size(); ++i) {
    // The padding brings each first line to exactly indent characters, the same column at which
    // the wrapped lines go on.
    std::string line = "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ');
    size_t column = line.size();
    const std::string help = options[i].help;
    for (size_t at = 0; at < help.size();) {
      size_t end = help.find(' ', at);
      if (end == std::string::npos) end = help.size();
      const std::string word = help.substr(at, end - at);
      // A column beyond indent means that the line already holds a word. Without that test a word
      // too long for the line would get a useless blank line before it; as it is, such a word
      // stands on a line of its own and runs over.
      if (column > indent && column + 1 + word.size() > kLine) {
        line += "\n" + std::string(indent, ' ');
        column = indent;
      } else if (column > indent) {
        line += ' ';
        ++column;
      }
      line += word;
      column += word.size();
      // Steps over the blank; after the last word, at becomes one more than the size and the loop
      // ends.
      at = end + 1;
    }
    printf("%s\n", line.c_str());
  }
}

// Prints to standard output, since help is printed only when asked for. The common options are
// joined to a copy, as the command's own table does not hold them.
void PrintHelp(const Command& c) {
  printf("%s\n%s\nOptions (--NAME VALUE or --NAME=VALUE, anywhere after the command; -- ends "
         "them):\n", Usage(c).c_str(), c.help);
  std::vector<OptionRow> options = c.options;
  options.insert(options.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  PrintOptions(options);
}

// The name must match in full and in case. The pointer leads into kCommands and stays good for the
// whole run; null means that there is no such command.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Goes to standard output when the user asked for it and to standard error when it follows a usage
// error.
void PrintOverview(FILE* to) {
  fprintf(to, "usage: slbtool COMMAND [OPTIONS] ARGS...\n"
              "       slbtool --help | --version\n\n"
              "Makes, lists, edits, checks and draws slide libraries (.slb) and block libraries "
              "(.dxl).\n\n");
  // The forms come from the table, but the options and exit statuses below are fixed text, to be
  // changed by hand along with kCommonOptions or the exit codes.
  for (const Command& c : kCommands) fputs(CommandForms(c, "  slbtool ", "  slbtool ").c_str(), to);
  fprintf(to, "\nOptions of every command:\n"
              "  -h, --help     what the command does and each of its options\n"
              "  -V, --version  the version of slbtool\n\n"
              "slbtool COMMAND --help (or slbtool help COMMAND) tells more. Exit status: 0 "
              "success,\n1 usage error, 2 failure, 3 a library changed but the report of it "
              "lost.\n");
}

// getopt_long codes of a command's own options: its index in the table plus this.
enum { kOwnOption = 1000 };

// The option as typed, without its value: "--json=1" gives "--json". With no "=" find returns
// npos, and substr then copies the whole argument.
std::string OptionArg(char** argv, int index) {
  const std::string a = argv[index];
  return a.substr(0, a.find('='));
}

// Builds getopt_long's table from the command's options, sorts argv into options and arguments,
// checks the number of arguments and runs the command. Help and version return as soon as they are
// met, before that number is checked, so "slbtool render --help" works without a library.
int RunCommand(const Command& c, int argc, char** argv) {
  CommandLine line;
  line.command = &c;
  std::vector<option> longs;
  // The codes start at 1000 to stay clear of the character codes and of the 1 that marks an
  // argument. The null flag makes getopt_long return the code itself, from which the index is
  // taken back below.
  for (size_t i = 0; i < c.options.size(); ++i)
    longs.push_back({c.options[i].name, c.options[i].value ? required_argument : no_argument,
                     nullptr, kOwnOption + (int)i});
  longs.push_back({"help", no_argument, nullptr, 'h'});
  longs.push_back({"version", no_argument, nullptr, 'V'});
  // getopt_long finds the end of the table by this row of zeros.
  longs.push_back({nullptr, 0, nullptr, 0});
  // argv[0] is the command's name. "-" in front returns the arguments in their order among the
  // options (whatever POSIXLY_CORRECT says); ":" reports a missing value apart.
  opterr = 0;
  // Scanning starts behind the command's name.
  optind = 1;
  for (int code; (code = getopt_long(argc, argv, "-:hV", longs.data(), nullptr)) != -1;) {
    // 1 is the code for a plain argument. A lone "-" counts as one too, which is how standard
    // input or output can be named.
    if (code == 1) {
      line.args.push_back(optarg);
    } else if (code == 'h') {
      PrintHelp(c);
      return kExitOk;
    } else if (code == 'V') {
      PrintVersion();
      return kExitOk;
    } else if (code == ':') {
      // A value can be missing only when its option is the last argument, and optind has already
      // moved past it, so the option stands at optind - 1.
      return UsageError(line, OptionArg(argv, optind - 1) + " needs a value");
    } else if (code == '?') {
      // For a long option given a value it does not take, getopt_long leaves that option's code in
      // optopt: "--json=1" of list leaves 1000. An unknown long option leaves 0, and an unknown
      // letter leaves the letter.
      if (optopt >= kOwnOption || optopt == 'h' || optopt == 'V')
        return UsageError(line, OptionArg(argv, optind - 1) + " takes no value");
      // An unknown letter is named from optopt, not from argv: in "-xh" optind has not yet moved
      // on when x is refused, so optind - 1 would be the argument before.
      const std::string what = optopt != 0 ? std::string("-") + (char)optopt : OptionArg(argv, optind - 1);
      return UsageError(line, "unknown option " + what + " for " + c.name);
    } else {
      // The key is the table's full name, so an unambiguous short form that getopt_long accepts,
      // such as --col for --columns, is stored under --columns. An option without a value is
      // stored as an empty string, so a command must look for the key and not at the value. When
      // an option is repeated, the last value stays.
      const OptionRow& o = c.options[(size_t)(code - kOwnOption)];
      line.opts[std::string("--") + o.name] = o.value ? optarg : "";
    }
  }
  // These are taken as they are, even with a leading dash: "extract LIB -- --raw" asks for a
  // member named --raw.
  for (int i = optind; i < argc; ++i) line.args.push_back(argv[i]);  // after "--"
  if (line.args.size() < c.min_args) return UsageError(line, std::string("too few arguments for ") + c.name);
  if (line.args.size() > c.max_args) return UsageError(line, std::string("too many arguments for ") + c.name);
  return c.run(line);
}

// Answers the forms that need no command, then hands over to RunCommand. Each path returns its
// exit status to main instead of ending the process.
int Dispatch(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--version" || name == "-V") {
    PrintVersion();
    return kExitOk;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    // Only the bare word help looks at the next argument: "help create" prints what "create
    // --help" does, while "--help create" prints the overview.
    if (name == "help" && argc > 2) {
      const Command* c = FindCommand(argv[2]);
      if (c == nullptr) {
        fprintf(stderr, "slbtool: unknown command \"%s\"\n", argv[2]);
        PrintOverview(stderr);
        return kExitUsage;
      }
      PrintHelp(*c);
      return kExitOk;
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
  // Shifted by one so that argv[0] is the command's name, as RunCommand expects.
  return RunCommand(*c, argc - 1, argv + 1);
}

}  // namespace

// PrepareProcess comes before any argument is looked at. The status then passes from Dispatch
// through RunGuarded to FinishOutput, which runs once the command has returned and has the last
// word on the exit status.
int main(int argc, char** argv) {
  PrepareProcess();
  return FinishOutput(RunGuarded([&] { return Dispatch(argc, argv); }));
}
