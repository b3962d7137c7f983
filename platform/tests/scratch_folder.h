// A fresh folder per test, removed afterwards, with helpers to fill it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lumo {

class ScratchFolder {
  public:
    ScratchFolder()
    {
        // Named after the test, so a folder left by a crash says whose it was; made unique, so a
        // test may hold several.
        std::string name = "lumo-test-";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
            // Parameterised tests carry "/" in their names.
            for (char& c : name)
                if (c == '/')
                    c = '_';
        }
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // A test may have left its folder read-only; it must go all the same.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = File(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::filesystem::path path_;
};

} // namespace lumo
