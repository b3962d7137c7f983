// The window's logic under fake ports: the fixture every window test starts from.
#pragma once

#include <gtest/gtest.h>

#include "viewer/app/tests/fake_ports.h"
#include "viewer/app/viewer_window.h"

namespace lumo {

using fakes::FakeFileOps;
using fakes::FakeFiler;
using fakes::FakeFolder;
using fakes::FakePicture;
using fakes::FakeSession;
using fakes::FakeWindow;

// Joins one ViewerWindow to a set of fakes that tests prepare before the start and inspect after
// it. SetUp selects English and links the file operations to the folder, Files fills /pics, and
// Start opens a path and then activates the window.
class ViewerWindowTest : public ::testing::Test {
  protected:
    FakeWindow win;
    FakeFolder folder;
    FakePicture picture;
    FakeSession session;
    FakeFileOps ops;
    // Declared after the fakes it refers to, so it is destroyed before them. The null is the file
    // manager port.
    ViewerWindow viewer{{win, win, folder, picture, session, nullptr, &ops}};

    void SetUp() override
    {
        ops.folder = &folder;
        session.initial.English = true;
    }
    void Files(std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* name : names) {
            folder.files.insert(std::u16string(u"/pics/") + name);
        }
    }
    void Start(const std::u16string& path)
    {
        viewer.StartUp(path);
        viewer.OnActivate(true, false);
    }
    // The screen point is the client point moved by (100, 50), so mixing up the two shows.
    static MouseEvent At(int x, int y, MouseState state = {}) { return {{x, y}, {x + 100, y + 50}, state}; }
    void Click(int x, int y, MouseState held = {})
    {
        MouseState down = held;
        down.left = true;
        viewer.OnLeftDown(At(x, y, down));
        viewer.OnLeftUp(At(x, y, held));
    }
};

} // namespace lumo
