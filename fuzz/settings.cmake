# The settings and key bindings read from any INI text, and the menu texts made from them.
lumo_add_fuzzer(settings_fuzzer
  SOURCES fuzz/settings_fuzzer.cpp viewer/app/menu.cpp viewer/app/menu_texts.cpp viewer/resources/menus.cpp
  LIBS lumo_core
  CORPUS fuzz/corpus/settings)
