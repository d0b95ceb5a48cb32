# Runs after the framework has written the LV2 bundle's Turtle files, and completes them:
# - the version: the framework writes the last two parts of the product version (1.0.0 becomes 0.0),
#   and LV2 reads a minor version of 0, or odd numbers, as a development build that hosts should
#   hide. LV2 has no major version (the URI is one), so a release x.y.z is written as minor 2(y+1),
#   micro 2z: increasing with every release, never 0, never odd.
# - an empty maintainer mailbox, which would name the file itself;
# - the licence, the project and its developer, in about.ttl, which the manifest points to.
# Usage: cmake -DBUNDLE=<dir> -DVERSION=x.y.z -DURI=<plug-in URI> -DABOUT=<about.ttl> -P finish_bundle.cmake

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 1 minor)
list(GET parts 2 patch)
math(EXPR lv2_minor "2 * (${minor} + 1)")
math(EXPR lv2_micro "2 * ${patch}")

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "lv2:minorVersion [0-9]+" "lv2:minorVersion ${lv2_minor}" dsp "${dsp}")
string(REGEX REPLACE "lv2:microVersion [0-9]+" "lv2:microVersion ${lv2_micro}" dsp "${dsp}")
string(REGEX REPLACE "[\t ]*foaf:mbox <> ;\n" "" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(COPY "${ABOUT}" DESTINATION "${BUNDLE}")
file(READ "${BUNDLE}/manifest.ttl" manifest)
set(see_also "<${URI}> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <about.ttl> .\n")
string(FIND "${manifest}" "${see_also}" found)
if(found EQUAL -1)
    file(APPEND "${BUNDLE}/manifest.ttl" "\n${see_also}")
endif()
