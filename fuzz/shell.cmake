lumo_add_fuzzer(settings_fuzzer
  SOURCES fuzz/settings_fuzzer.cpp viewer/shell/settings.cpp viewer/shell/key_bindings.cpp
          viewer/shell/menu.cpp viewer/shell/menu_texts.cpp viewer/resources/menus.cpp
  LIBS lumo_platform
  CORPUS fuzz/corpus/settings)
