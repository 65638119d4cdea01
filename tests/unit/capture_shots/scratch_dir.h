#pragma once
// A fresh folder under /tmp that also serves as TMPDIR while a test runs, so
// every temporary capture file the code names lands where the test can see it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ruvo::test {

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ruvo-shots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        if (const char* old = std::getenv("TMPDIR")) old_tmpdir = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir)
            setenv("TMPDIR", old_tmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::filesystem::remove_all(dir);
    }

    // The names of the temporary capture files now in the folder.
    std::vector<std::string> capture_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("screen-ruvo-", 0) == 0) names.push_back(name);
        }
        return names;
    }

    void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string read_text(const std::filesystem::path& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> read_lines(const std::filesystem::path& path) const {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // An executable shell script in the folder.
    std::string make_tool(const std::string& name, const std::string& body) const {
        std::filesystem::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p.string();
    }

    std::filesystem::path dir;
    std::optional<std::string> old_tmpdir;
};

}  // namespace ruvo::test
