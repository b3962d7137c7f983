# Frame composition over any bytes: the readers' frame rectangles meet the canvas here.
lumo_add_fuzzer(animation_fuzzer SOURCES fuzz/animation_fuzzer.cpp viewer/picture/animation.cpp
                LIBS lumo_imaging CORPUS fuzz/corpus/animation)
