# The framework's code, compiled once per build tree.
#
# The framework's CMake support makes each module a source-only interface library: every target
# that links a module compiles the module's code again, with that target's own definitions. Built
# that way, the plug-in's shared code and the library the tests and tools share each compiled all
# the modules, the biggest part of every build. Here the module targets keep what a consumer needs
# to include their headers (paths, definitions, system libraries) and give up their sources, which
# compile once into the libraries below; the plug-in and everything else link those.
#
# The modules' code reads few of the definitions the plug-in and the tests set differently:
#   - JucePlugin_Name (the application name the accessibility tree and the JACK client show) and
#     JucePlugin_Build_Standalone (JUCE 7 gives every window a splash component unless the
#     standalone app is built), read by juce_gui_basics and juce_audio_devices;
#   - JUCE_JACK (the JACK device type in juce_audio_devices), which the standalone app needs;
#   - JUCE_PLUGINHOST_* (hosting plug-ins), read by juce_audio_processors (and JUCE 8's
#     juce_audio_processors_headless) only.
# The first two are compiled as the plug-in has them, so its code is what it was; the tests and
# tools then run the framework the plug-in ships. The hosting switches decide whether a copy of the
# framework can load plug-ins, which the plug-in itself must not carry: the modules that read them,
# and juce_audio_utils, which builds on them, compile twice, without hosting for the plug-in and
# the programs that load nothing, with VST3 and LV2 hosting for the host tests and the
# side-by-side benchmark. (JucePlugin_Enable_ARA, JucePlugin_Build_AU and JucePlugin_Build_AAX are
# also read, and are 0 everywhere on Linux.)

# Moves the sources of every framework module into MORVANE_MODULE_SOURCES, leaving the module
# targets header-only. Wrappers of the plug-in formats keep theirs: they belong to the plug-in.
function(morvane_take_module_sources)
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(NOT sources)
            set(sources "")
        endif()
        get_target_property(taken ${module} MORVANE_MODULE_SOURCES)
        if(NOT taken)
            set_target_properties(${module} PROPERTIES MORVANE_MODULE_SOURCES "${sources}" INTERFACE_SOURCES "")
        endif()
    endforeach()
endfunction()

# The framework modules that ITEMS (targets) use, directly or through other modules and our own
# interface libraries.
function(morvane_framework_modules out_var)
    set(result)
    set(pending ${ARGN})
    set(seen)
    while(pending)
        list(POP_FRONT pending item)
        if(NOT TARGET ${item} OR item MATCHES "^\\$<")
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(type ${item} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(module_path ${item} INTERFACE_JUCE_MODULE_PATH)
        if(module_path)
            list(APPEND result ${item})
        endif()
        get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
        if(deps)
            list(APPEND pending ${deps})
        endif()
    endwhile()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Compiles the code of MODULES and of the modules they depend on into TARGET (the fuzzer, built
# alone with its own instrumentation, takes the few it needs this way).
function(morvane_compile_framework_modules target)
    morvane_framework_modules(modules ${ARGN})
    foreach(module IN LISTS modules)
        get_target_property(sources ${module} MORVANE_MODULE_SOURCES)
        if(sources)
            target_sources(${target} PRIVATE ${sources})
        endif()
    endforeach()
    target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# The plug-in's definitions that the framework's code reads (see above), from the plug-in target.
function(_morvane_framework_as_the_plugin_has_it target plugin)
    target_compile_definitions(${target} PRIVATE
        "JucePlugin_Name=\"$<TARGET_PROPERTY:${plugin},JUCE_PLUGIN_NAME>\""
        "JucePlugin_Build_Standalone=$<BOOL:$<IN_LIST:Standalone,$<TARGET_PROPERTY:${plugin},JUCE_FORMATS>>>")
    morvane_use_jack(${target})
    # As the plug-in's shared code compiles: position-independent, and nothing exported that the
    # formats' entry points do not name.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Defines the framework's libraries for code that links the modules USED (targets), in the
# configuration of PLUGIN (the juce_add_plugin target):
#   morvane_framework             every module used that has nothing to do with plug-in hosting
#   morvane_framework_processors  juce_audio_processors and the modules built on it, no hosting
#   morvane_framework_hosting     the same with VST3 and LV2 hosting (for programs that load the
#                                 built bundles); CMake refuses a target linking it together with
#                                 the one above
function(morvane_add_framework_libraries plugin)
    morvane_framework_modules(modules ${ARGN})

    set(hosting_modules)
    set(plain_modules)
    foreach(module IN LISTS modules)
        morvane_framework_modules(closure ${module})
        if("juce_audio_processors" IN_LIST closure OR "juce_audio_processors_headless" IN_LIST closure)
            list(APPEND hosting_modules ${module})
        else()
            list(APPEND plain_modules ${module})
        endif()
    endforeach()

    add_library(morvane_framework STATIC)
    foreach(module IN LISTS plain_modules)
        get_target_property(sources ${module} MORVANE_MODULE_SOURCES)
        target_sources(morvane_framework PRIVATE ${sources})
    endforeach()
    # All the modules' headers and definitions, as the plug-in's shared code compiled them with.
    target_link_libraries(morvane_framework PUBLIC ${modules} PRIVATE morvane_juce_options)
    _morvane_framework_as_the_plugin_has_it(morvane_framework ${plugin})

    foreach(variant processors hosting)
        set(target morvane_framework_${variant})
        add_library(${target} STATIC)
        foreach(module IN LISTS hosting_modules)
            get_target_property(sources ${module} MORVANE_MODULE_SOURCES)
            target_sources(${target} PRIVATE ${sources})
        endforeach()
        target_link_libraries(${target} PUBLIC morvane_framework PRIVATE morvane_juce_options)
        _morvane_framework_as_the_plugin_has_it(${target} ${plugin})
    endforeach()
    # Consumers declare the hosting formats too, with the definitions this copy was compiled with.
    target_compile_definitions(morvane_framework_hosting PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)

    # The two copies define the same symbols, and a program linking both would silently take
    # some of each: each names its copy in a property that CMake requires to agree over a
    # target's whole link closure, so generating the build fails on a target that links both.
    foreach(variant processors hosting)
        set_target_properties(morvane_framework_${variant} PROPERTIES
            INTERFACE_MORVANE_FRAMEWORK_COPY ${variant}
            COMPATIBLE_INTERFACE_STRING MORVANE_FRAMEWORK_COPY)
    endforeach()
endfunction()
