// Running the built slbtool from the tests, and the sample slides they use.
#pragma once

#include <string>
#include <vector>

#include "korvane_paths.h"
#include "testutil.h"

namespace slbtest {

inline testutil::RunResult Slb(const std::vector<std::string>& args,
                               const testutil::RunOptions& options = {}) {
  return testutil::Run(testutil::SlbtoolArgv(args), options);
}

// A file of examples/.
inline std::string Example(const std::string& name) {
  return testutil::ExamplesDir() + "/" + name;
}

inline const char* const kSlides[] = {"velisp-slide_dn.sld", "velisp-slide_kss.sld",
                                      "velisp-slide_kz.sld"};

}  // namespace slbtest
