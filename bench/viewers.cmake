# Lumo64 against feh, nsxiv and eog as a user feels them: open-to-first-paint of a 24-megapixel
# JPEG and the time per step through a folder of 200 photos, all under one Xvfb server.
# Run by hand on a Release build (never part of the tests):
#   scripts/setup --bench
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-rel -j2 --target Lumo64 viewer_probe
#   bench/viewer_compare.py build-rel
# viewer_probe watches the screen and presses the keys; viewer_compare.py makes the pictures,
# runs every viewer and prints the table.
find_package(X11)
if(X11_FOUND AND X11_Xtst_FOUND)
  add_executable(viewer_probe ${CMAKE_CURRENT_LIST_DIR}/viewer_probe.c)
  target_link_libraries(viewer_probe PRIVATE X11::X11 X11::Xtst m)
  target_compile_options(viewer_probe PRIVATE -Wall -Wextra)
endif()
