// Follows README.md and docs/writing-a-plugin.md from top to bottom: every shell block runs, in
// order, in one bash in a scratch folder, so what one block leaves (a file, PATH) is there for
// the next, as for a reader. A block of a transcript ("$ command" lines, each followed by what
// it prints) checks the printed lines as well. Blocks that build the project from scratch are
// skipped with the reason printed: CI runs those commands itself (tests/run.sh, the install
// stage). The programs and plug-ins are this build's (build/bin and build/plugins in the
// scratch folder are links to it), and PREFIX is a scratch install of this build.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "testutil.h"

namespace {

struct Block {
  int line = 0;          // the line of the opening fence
  std::string language;  // the word after the fence: sh, cpp, cmake, json or none
  std::vector<std::string> lines;
};

std::vector<Block> FencedBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  Block* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({number, line.substr(3), {}});
        open = &blocks.back();
      }
    } else if (open) {
      open->lines.push_back(line);
    }
  }
  EXPECT_EQ(open, nullptr) << "a code block is not closed";
  return blocks;
}

// The text with each placeholder replaced where it stands as a word of its own: PREFIX, not
// the PREFIX of CMAKE_PREFIX_PATH.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& words) {
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const auto& [from, to] : words) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      const bool alone = (at == 0 || !word_char(text[at - 1])) &&
                         (at + from.size() == text.size() || !word_char(text[at + from.size()]));
      if (!alone) {
        at += from.size();
        continue;
      }
      text.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return text;
}

// A text as one word of bash: in single quotes.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Skip {
  std::string first_line;  // a block whose first line starts so
  std::string reason;
};

struct Walk {
  std::string document;  // relative to the source tree
  std::string folder;    // where the walk starts
  std::vector<std::pair<std::string, std::string>> placeholders;
  std::vector<Skip> skips;
};

// The bash script of a walk: each block in turn, a transcript's printed lines compared.
std::string WalkScript(const Walk& walk, std::vector<std::string>& skipped, int& run) {
  const std::string text = testutil::ReadFile(std::string(korvane_paths::kSourceDir) + "/" + walk.document);
  std::string script = "set -e\n";
  for (const Block& block : FencedBlocks(text)) {
    const bool transcript = !block.lines.empty() && block.lines[0].rfind("$ ", 0) == 0;
    if (block.language != "sh" && !transcript) continue;  // code, build files, synopses
    const std::string first = block.lines.empty() ? "" : block.lines[0];
    bool skip = false;
    for (const Skip& s : walk.skips) {
      if (first.rfind(s.first_line, 0) == 0) {
        skipped.push_back(walk.document + ":" + std::to_string(block.line) + " (" + first + "): " + s.reason);
        skip = true;
      }
    }
    if (skip) continue;
    ++run;
    const std::string where = walk.document + ":" + std::to_string(block.line);
    script += "echo " + Quoted("== " + where) + " >&2\n";
    if (!transcript) {
      std::string body;
      for (const std::string& line : block.lines) body += line + "\n";
      script += Replaced(body, walk.placeholders);
      continue;
    }
    // "$ command" (continued by lines ending in a backslash), then the lines it prints.
    for (size_t i = 0; i < block.lines.size();) {
      std::string command = block.lines[i].substr(2);
      while (!command.empty() && command.back() == '\\' && ++i < block.lines.size())
        command += "\n" + block.lines[i];
      std::string printed;
      bool shown = false;
      for (++i; i < block.lines.size() && block.lines[i].rfind("$ ", 0) != 0; ++i) {
        printed += block.lines[i] + "\n";
        shown = true;
      }
      command = Replaced(command, walk.placeholders);
      if (!shown) {
        script += command + "\n";  // what it prints is not shown
        continue;
      }
      script += "printf '%s' " + Quoted(printed) + " > .walk-expected\n";
      script += "{ " + command + "\n} > .walk-printed\n";
      script += "diff -u .walk-expected .walk-printed >&2 || { echo " +
                Quoted(where + ": the output differs from the transcript's (- shown, + printed)") +
                " >&2; exit 1; }\n";
    }
  }
  return script;
}

void RunWalk(const Walk& walk, const testutil::RunOptions& options) {
  std::vector<std::string> skipped;
  int run = 0;
  const std::string script = WalkScript(walk, skipped, run);
  for (const std::string& s : skipped) std::cout << "[ skipped  ] " << s << "\n";
  ASSERT_GT(run, 0) << walk.document << " has no shell block to run";
  testutil::RunOptions in_folder = options;
  in_folder.cwd = walk.folder;
  const testutil::RunResult result = testutil::Run({"bash", "-c", script}, in_folder);
  EXPECT_TRUE(result.exited && result.exit_code == 0)
      << walk.document << ": a block failed (exit " << result.exit_code << "); the last \"==\" line "
      << "names it:\n" << result.err << "\n" << result.out << "\nthe script:\n" << script;
}

class DocsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = tmp_ / "prefix";
    const testutil::RunResult install =
        testutil::Run({"cmake", "--install", korvane_paths::kBuildDir, "--prefix", prefix_});
    ASSERT_TRUE(install.exited && install.exit_code == 0) << install.out << install.err;
    const char* path = getenv("PATH");
    path_ = path ? path : "/usr/bin:/bin";
  }

  testutil::TempDir tmp_;
  std::string prefix_;
  std::string path_;
};

TEST_F(DocsWalk, ReadmeWorksAsWritten) {
  const std::string folder = tmp_ / "readme";
  // build/bin and build/plugins are this build's; nothing else of it is reachable, so a block
  // that configured or built in build/ would fail rather than change this build.
  std::filesystem::create_directories(folder + "/build");
  for (const char* part : {"bin", "plugins"})
    std::filesystem::create_symlink(std::string(korvane_paths::kBuildDir) + "/" + part, folder + "/build/" + part);
  Walk walk{"README.md", folder, {{"PREFIX", prefix_}},
            {{"bash examples/demo.sh", "builds everything from scratch; CI runs the same with tests/run.sh"},
             {"cmake -S . -B build-release", "builds from scratch; tests/stages/40-install.sh builds, "
                                             "installs and strips the same way"},
             {"cmake -S . -B build-deb", "builds the packages from scratch; tests/stages/40-install.sh "
                                         "makes them the same way and installs them in a clean root"}}};
  testutil::RunOptions options;
  options.env["PATH"] = path_;  // README puts build/bin on it itself
  RunWalk(walk, options);
}

TEST_F(DocsWalk, WritingAPluginWorksAsWritten) {
  // "Copy it somewhere writable and start there": the example as the package installs it.
  const std::string folder = tmp_ / "plugin-hello";
  std::filesystem::copy(prefix_ + "/share/doc/korvane-addons-dev/examples/plugin-hello", folder,
                        std::filesystem::copy_options::recursive);
  Walk walk{"docs/writing-a-plugin.md", folder,
            {{"path/to/plugin-hello", folder}, {"PREFIX", prefix_}}, {}};
  testutil::RunOptions options;
  // The reader has installed the package under PREFIX: its programs on PATH, its pkg-config
  // file where pkg-config finds it (no setting is needed for /usr and /usr/local).
  options.env["PATH"] = prefix_ + "/bin:" + path_;
  options.env["PKG_CONFIG_PATH"] = prefix_ + "/lib/pkgconfig";
  RunWalk(walk, options);
}

}  // namespace
