#pragma once

#include "Support/Process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tavro::testing {

// One key of a defaults file as Python's plistlib reads it, in Python's repr ("None"
// when absent, also when nothing was ever stored and there is no file); `scratch` is a
// folder for the answer.
inline std::string storedWithPython(const std::filesystem::path& plist, const std::string& key, const std::filesystem::path& scratch)
{
    auto parsed = scratch / "parsed.txt";
    const std::string script = "import os,plistlib,sys\n"
                               "d=plistlib.load(open(sys.argv[1],'rb')) if os.path.exists(sys.argv[1]) else {}\n"
                               "open(sys.argv[3],'w').write(repr(d.get(sys.argv[2])))\n";
    EXPECT_EQ(support::run({ "python3", "-c", script, plist.string(), key, parsed.string() }), 0);
    std::ifstream text(parsed);
    return std::string((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
}

}
