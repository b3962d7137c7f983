lumo_add_fuzzer(ini_fuzzer SOURCES fuzz/ini_fuzzer.cpp LIBS lumo_platform CORPUS fuzz/corpus/ini)
lumo_add_fuzzer(text_fuzzer SOURCES fuzz/text_fuzzer.cpp LIBS lumo_platform CORPUS fuzz/corpus/text)
