// Command numbers of the menus, the accelerator table and the mouse handling. Fixed: the menu
// model and the "KeySetting" bindings use them.
#pragma once

namespace lumo::cmd {

// The key binding table in key_bindings.cpp repeats these numbers as literals, so a number changed
// here must be changed there too, or the key would send the old command.
inline constexpr int Open = 100;
// Also what each slide-show tick sends.
inline constexpr int Next = 110;
inline constexpr int Prev = 120;
// The animation timer sends this one too, with a parameter of 1 to tell it from the user's step.
inline constexpr int ArcNext = 130;
inline constexpr int ArcPrev = 140;
inline constexpr int GifAnime = 150;
inline constexpr int SlideShow = 155;
inline constexpr int Exit = 160;
inline constexpr int Reload = 165;
inline constexpr int Window = 200;
inline constexpr int FitOut = 210;
inline constexpr int FitIn = 220;
inline constexpr int ZoomDown = 230;
inline constexpr int ZoomUp = 240;
inline constexpr int ZoomReset = 250;
inline constexpr int RotateL = 260;
inline constexpr int RotateR = 270;
inline constexpr int CopyImage = 280;
inline constexpr int Print = 290;
inline constexpr int TopMost = 300;
inline constexpr int Delete = 310;
inline constexpr int Move = 320;
inline constexpr int Copy = 330;
inline constexpr int FitWidth = 340;
inline constexpr int SaveImage = 350;
inline constexpr int Linear = 360;
inline constexpr int Exif = 370;
// Has no row in the key binding table, so the INI file can't give it a key; the same goes for the
// sort commands, CgOnly and Bg.
inline constexpr int Info = 400;
inline constexpr int ScrollDown = 510;
inline constexpr int ScrollUp = 520;
inline constexpr int PageDown = 530;
inline constexpr int PageUp = 540;
inline constexpr int ScrollBottom = 550;
inline constexpr int ScrollTop = 560;
inline constexpr int ScrollRight = 570;
inline constexpr int ScrollLeft = 580;
inline constexpr int PageRight = 590;
inline constexpr int PageLeft = 600;
inline constexpr int ScrollRightmost = 610;
inline constexpr int ScrollLeftmost = 620;
inline constexpr int SortName = 710;
inline constexpr int SortExt = 720;
inline constexpr int SortType = 730;
inline constexpr int SortSize = 740;
inline constexpr int SortCreate = 750;
inline constexpr int SortWrite = 760;
inline constexpr int SortRev = 770;
// Accelerator entries store commands in 16 unsigned bits, so even the numbers from here on fit,
// but none may exceed 65535.
inline constexpr int MaxZoom = 40004;
inline constexpr int CgOnly = 40006;
inline constexpr int Bg = 40012;

} // namespace lumo::cmd
