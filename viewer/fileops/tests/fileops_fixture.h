// A scratch tree per test (pictures, a second folder, a private trash under XDG_DATA_HOME) and a
// user interface whose answers the test sets and whose boxes it reads back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/fileops/file_operations.h"

namespace lumo::test {

namespace fs = std::filesystem;

struct Box {
    std::u16string text;
    MessageIcon icon;
    FileOpsUi::Buttons buttons;
};

struct ScriptedUi : FileOpsUi {
    std::vector<Box> boxes;
    std::deque<bool> answers; // for OK/Cancel and Yes/No, in order; yes when none is left
    std::optional<std::u16string> folder;
    std::vector<std::u16string> titles;
    std::vector<std::u16string> initialFolders;
    int crossedIcons = 0;

    bool Ask(const std::u16string& text, MessageIcon icon, Buttons buttons) override
    {
        boxes.push_back({text, icon, buttons});
        if (buttons == Buttons::Ok || answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::u16string> ChooseFolder(const std::u16string& title,
                                               const std::u16string& initial) override
    {
        titles.push_back(title);
        initialFolders.push_back(initial);
        return folder;
    }
    void ShowCrossedIcons() override { ++crossedIcons; }

    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const Box& b : boxes) {
            texts.push_back(b.text);
        }
        return texts;
    }
};

// The pictures, a second folder and a private trash under XDG_DATA_HOME in a scratch folder.
class Scratch {
  public:
    Scratch()
    {
        fs::create_directories(folder_.Path() / "pics");
        fs::create_directories(folder_.Path() / "dest");
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            oldData_ = old;
        }
        ::setenv("XDG_DATA_HOME", (folder_.Path() / "data").c_str(), 1);
    }
    ~Scratch()
    {
        if (oldData_) {
            ::setenv("XDG_DATA_HOME", oldData_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // A test may leave the second folder read-only; the scratch folder must still go.
        std::error_code ignored;
        fs::permissions(folder_.Path() / "dest", fs::perms::owner_all, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path Root() const { return folder_.Path(); }
    fs::path Trash() const { return folder_.Path() / "data" / "Trash"; }
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        return folder_.Write(relative, bytes);
    }

  private:
    ScratchFolder folder_;
    std::optional<std::string> oldData_;
};

inline std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Permission checks do not hold for root; a test about a read-only folder runs as "nobody" then.
class Unprivileged {
  public:
    explicit Unprivileged(const fs::path& tree)
    {
        if (::geteuid() != 0) {
            return;
        }
        ::lchown(tree.c_str(), kNobody, kNobody);
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            ::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        dropped_ = ::seteuid(kNobody) == 0;
    }
    ~Unprivileged()
    {
        if (dropped_) {
            (void)::seteuid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

  private:
    static constexpr uid_t kNobody = 65534;
    bool dropped_ = false;
};

} // namespace lumo::test
