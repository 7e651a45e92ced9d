# CMake's FindwxWidgets module sets variables but no imported target;
# wrap them in one interface target that every other target links.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net core base)

add_library(quillon_wx INTERFACE)
target_include_directories(quillon_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(quillon_wx INTERFACE ${wxWidgets_DEFINITIONS}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
target_compile_options(quillon_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(quillon_wx INTERFACE ${wxWidgets_LIBRARIES})
