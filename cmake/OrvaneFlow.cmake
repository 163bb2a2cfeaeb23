include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# of_add_folder_library(NAME FOLDER [SUBFOLDERS ...] [DEPS ...])
# One static library per source folder: every .cpp/.h directly in FOLDER and in each of its
# SUBFOLDERS (the families of a library that groups its units by family), so adding a unit
# needs no edit here. DEPS are checked against the layers: a library links only libraries of
# its own layer's folders below it, and Qt Widgets only where widgets are allowed.
function(of_add_folder_library name folder)
    cmake_parse_arguments(ARG "" "" "SUBFOLDERS;DEPS" ${ARGN})
    of_layer_of(${folder} layer)
    if(layer STREQUAL "")
        message(FATAL_ERROR "${folder} has no layer in cmake/Layers.cmake")
    endif()
    of_layer_allows_widgets(${folder} widgetsAllowed)
    foreach(dep ${ARG_DEPS})
        if(dep MATCHES "^Qt6::(Widgets|PrintSupport)$" AND NOT widgetsAllowed)
            message(FATAL_ERROR "${name} (${folder}) may not link ${dep}: no Qt Widgets there")
        endif()
    endforeach()
    set(patterns ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(sub ${ARG_SUBFOLDERS})
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/${sub})
            message(FATAL_ERROR "${folder}/${sub} is no folder")
        endif()
        list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/${sub}/*.cpp
            ${CMAKE_SOURCE_DIR}/${folder}/${sub}/*.h)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES OF_FOLDER ${folder} OF_DEPS "${ARG_DEPS}")
    set_property(GLOBAL APPEND PROPERTY OF_LIBRARIES ${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_link_libraries(of_all INTERFACE ${name})

    # Links every object of the library with only what it declares: a library that uses a
    # layer it does not name (or Qt Widgets where it may not) fails to link here.
    add_executable(${name}_linkcheck EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/LinkCheckMain.cpp)
    target_link_libraries(${name}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    set_target_properties(${name}_linkcheck PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
    add_dependencies(of_linkcheck ${name}_linkcheck)
endfunction()

# of_check_library_links(): after every folder is added, each library's own libraries must lie
# in its layer or below (a library named before it is defined is checked here too).
function(of_check_library_links)
    get_property(libraries GLOBAL PROPERTY OF_LIBRARIES)
    foreach(name ${libraries})
        get_target_property(folder ${name} OF_FOLDER)
        get_target_property(deps ${name} OF_DEPS)
        foreach(dep ${deps})
            if(NOT TARGET ${dep})
                message(FATAL_ERROR "${name} (${folder}) links ${dep}, which is no target")
            endif()
            get_target_property(depFolder ${dep} OF_FOLDER)
            if(depFolder)
                of_layer_allows(${folder} ${depFolder} ok)
                if(NOT ok)
                    message(FATAL_ERROR "${name} (${folder}) may not link ${dep} (${depFolder})")
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()
