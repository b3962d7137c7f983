# The plug-in bitmap reader and the member names that become temporary file names.
lumo_add_fuzzer(plugin_dib_fuzzer SOURCES fuzz/plugin_dib_fuzzer.cpp LIBS lumo_imaging CORPUS fuzz/corpus/plugin_dib)
lumo_add_fuzzer(member_name_fuzzer SOURCES fuzz/member_name_fuzzer.cpp LIBS lumo_imaging CORPUS fuzz/corpus/member_name)
