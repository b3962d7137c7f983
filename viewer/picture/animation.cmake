# Animation playback: composition of GIF, APNG and WebP frames and the timer chain.
add_library(lumo_animation STATIC ${CMAKE_CURRENT_LIST_DIR}/animation.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_source.cpp)
target_link_libraries(lumo_animation PUBLIC lumo_imaging $<TARGET_NAME_IF_EXISTS:lumo_codecs> lumo_bitmap)
