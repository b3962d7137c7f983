lumo_add_fuzzer(plugin_dib_fuzzer SOURCES fuzz/plugin_dib_fuzzer.cpp viewer/imaging/dib.cpp viewer/imaging/bitmap.cpp
                CORPUS fuzz/corpus/plugin_dib)
lumo_add_fuzzer(member_name_fuzzer SOURCES fuzz/member_name_fuzzer.cpp viewer/imaging/temp_folder.cpp
                LIBS lumo_platform CORPUS fuzz/corpus/member_name)
