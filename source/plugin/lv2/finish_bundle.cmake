# Runs after the framework has written the LV2 bundle's Turtle files, and completes them so that
# validators pass them and JUCE 7 and JUCE 8 builds ship the same description:
# - the version: the framework writes the last two parts of the product version (1.0.0 becomes 0.0),
#   and LV2 reads a minor version of 0, or odd numbers, as a development build that hosts should
#   hide. LV2 has no major version (the URI is one), so a release x.y.z is written as minor 2(y+1),
#   micro 2z: increasing with every release, never 0, never odd.
# - the maintainer's mailbox, which the framework leaves empty (an empty IRI names the file itself);
# - the parameters, written again in the terms LV2 defines for parameters (see describe_parameter);
# - the UI's features and extension data, each listed only under what it is;
# - the licence, the project and its developer, in about.ttl, and the property the factory presets'
#   state uses, in program.ttl; the manifest points to both.
# Usage: cmake -DBUNDLE=<dir> -DVERSION=x.y.z -DURI=<plug-in URI> -DMAINTAINER=<Name <address>>
#              -DABOUT=<about.ttl> -DPROGRAM=<program.ttl> -P finish_bundle.cmake

# Turtle ends statements with ";", which CMake would take for list separators while matching.
string(ASCII 31 semicolon)

# A number as the framework prints it ("1", "0.8", "1e+06"), written as a decimal ("1.0"), so that
# it reads as the atom:Float the parameter is declared as rather than as an integer.
function(as_decimal out value)
    if(NOT value MATCHES "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$")
        message(FATAL_ERROR "finish_bundle: '${value}' is not a number")
    endif()
    if(value MATCHES "^[-+]?[0-9]+$")
        set(value "${value}.0")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(as_integer out value)
    if(NOT value MATCHES "^[-+]?[0-9]+$")
        message(FATAL_ERROR "finish_bundle: a list parameter's value '${value}' is not a whole number")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The framework declares every parameter as an atom:Float and marks the discrete ones (on/off
# switches and lists) with lv2:portProperty, which LV2 defines for ports only. LV2 types a parameter
# by its range instead:
# - a discrete parameter becomes an atom:Int whose scale points name its values ("Off", "On" for a
#   switch). Not an atom:Bool for switches: its default would have to be written true or false,
#   and hosts (jalv, Ardour, the framework's own hosting) read a default only as a number, so
#   they would get the switches that start on wrong.
#   The framework's versions disagree on the scale points' values (JUCE 7 writes them normalised
#   to 0..1, JUCE 8 in the parameter's range, which is what hosts send back): they are written
#   again in range.
# - the rest stay atom:Float, with decimal literals.
# The framework's plug-in side takes integers and floats alike for any parameter.
function(describe_parameter out block)
    # Already written again: the step may run twice on one link's files.
    if(NOT block MATCHES "\n\trdfs:range atom:Float ${semicolon}")
        set(${out} "${block}" PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCH "^[^\n]+" iri "${block}")
    set(group "")
    if(NOT block MATCHES "\n\trdfs:label (\"[^\n]*\") ${semicolon}")
        message(FATAL_ERROR "finish_bundle: parameter ${iri} has no label")
    endif()
    set(label "${CMAKE_MATCH_1}")
    if(block MATCHES "\n\tpg:group ([^ \t\n]+)")
        set(group "\tpg:group ${CMAKE_MATCH_1} ;\n")
    endif()
    foreach(field default minimum maximum)
        if(NOT block MATCHES "\n\tlv2:${field} ([^ \t\n]+)")
            message(FATAL_ERROR "finish_bundle: parameter ${iri} has no lv2:${field}")
        endif()
        set(${field} "${CMAKE_MATCH_1}")
    endforeach()

    set(head "${iri}\n\ta lv2:Parameter ;\n\trdfs:label ${label} ;\n${group}")
    if(NOT block MATCHES "lv2:enumeration")
        foreach(field default minimum maximum)
            as_decimal(${field} "${${field}}")
        endforeach()
        string(APPEND head "\trdfs:range atom:Float ;\n\tlv2:default ${default} ;\n")
        set(${out} "${head}\tlv2:minimum ${minimum} ;\n\tlv2:maximum ${maximum} .\n" PARENT_SCOPE)
        return()
    endif()

    foreach(field default minimum maximum)
        as_integer(${field} "${${field}}")
    endforeach()
    string(REGEX MATCHALL "\n\t\trdfs:label \"[^\n]*\" ${semicolon}" labels "${block}")
    list(LENGTH labels count)
    math(EXPR last "${count} - 1")
    math(EXPR span "${maximum} - ${minimum}")
    if(last LESS 1 OR NOT span EQUAL last)
        message(FATAL_ERROR "finish_bundle: ${iri} has ${count} names for ${minimum} to ${maximum}")
    endif()
    set(points "")
    foreach(index RANGE ${last})
        list(GET labels ${index} name)
        string(REGEX REPLACE "^\n\t\trdfs:label (\"[^\n]*\") ${semicolon}$" "\\1" name "${name}")
        math(EXPR value "${minimum} + ${index}")
        if(index GREATER 0)
            string(APPEND points " , ")
        endif()
        string(APPEND points "[\n\t\trdfs:label ${name} ;\n\t\trdf:value ${value}\n\t]")
    endforeach()
    string(APPEND head "\trdfs:range atom:Int ;\n\tlv2:default ${default} ;\n")
    string(APPEND head "\tlv2:minimum ${minimum} ;\n\tlv2:maximum ${maximum} ;\n")
    set(${out} "${head}\tlv2:scalePoint ${points} .\n" PARENT_SCOPE)
endfunction()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 1 minor)
list(GET parts 2 patch)
math(EXPR lv2_minor "2 * (${minor} + 1)")
math(EXPR lv2_micro "2 * ${patch}")
string(REGEX REPLACE "^.*<([^>]+)>.*$" "\\1" mailbox "${MAINTAINER}")

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REPLACE ";" "${semicolon}" dsp "${dsp}")
string(REGEX MATCHALL "plug:[^\n]+\n\ta lv2:Parameter [^\n]*\n([^\n]+\n)*" parameters "${dsp}")
foreach(block IN LISTS parameters)
    describe_parameter(described "${block}")
    string(REPLACE "${block}" "${described}" dsp "${dsp}")
endforeach()
string(REPLACE "${semicolon}" ";" dsp "${dsp}")
string(REGEX REPLACE "lv2:minorVersion [0-9]+" "lv2:minorVersion ${lv2_minor}" dsp "${dsp}")
string(REGEX REPLACE "lv2:microVersion [0-9]+" "lv2:microVersion ${lv2_micro}" dsp "${dsp}")
string(REGEX REPLACE "foaf:mbox <[^>]*>" "foaf:mbox <mailto:${mailbox}>" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# The framework lists the options interface among the optional features and the no-resize feature
# among the extension data; each is only the other. (JUCE's own hosting also reads the no-resize
# extension data as a window that cannot be resized, which ours can.)
if(EXISTS "${BUNDLE}/ui.ttl")
    file(READ "${BUNDLE}/ui.ttl" ui)
    string(REGEX REPLACE "(lv2:extensionData\n(\t\t[^\n]+ ,\n)*)\t\tui:noUserResize ,\n" "\\1" ui "${ui}")
    string(REGEX REPLACE "(lv2:optionalFeature\n(\t\t[^\n]+ ,\n)*)\t\topts:interface ,\n" "\\1" ui "${ui}")
    file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
endif()

file(READ "${BUNDLE}/manifest.ttl" manifest)
foreach(description "${ABOUT}" "${PROGRAM}")
    file(COPY "${description}" DESTINATION "${BUNDLE}")
    get_filename_component(name "${description}" NAME)
    set(see_also "<${URI}> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <${name}> .\n")
    string(FIND "${manifest}" "${see_also}" found)
    if(found EQUAL -1)
        string(APPEND manifest "\n${see_also}")
    endif()
endforeach()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
