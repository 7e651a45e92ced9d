# CMake's FindwxWidgets module sets variables but no imported target; wrap
# them in two interface targets. quillon_wxbase is the toolkit without its
# GUI (base and net): what the connection engine and everything below it
# link, so that the console program needs no display. quillon_wx adds the
# GUI library for the window. Both compile with the same flags, so one
# build of the engine serves both programs.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net base)
set(quillon_wxbase_libraries ${wxWidgets_LIBRARIES})
set(quillon_wx_definitions ${wxWidgets_DEFINITIONS})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net core base)

add_library(quillon_wxbase INTERFACE)
target_include_directories(quillon_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(quillon_wxbase INTERFACE ${quillon_wx_definitions}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
target_compile_options(quillon_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(quillon_wxbase INTERFACE ${quillon_wxbase_libraries})

add_library(quillon_wx INTERFACE)
target_link_libraries(quillon_wx INTERFACE quillon_wxbase ${wxWidgets_LIBRARIES})
