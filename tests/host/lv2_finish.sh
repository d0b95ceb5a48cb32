#!/usr/bin/env bash
# The LV2 finishing step (source/plugin/lv2/finish_bundle.cmake) on small bundles written the way
# JUCE 7 and JUCE 8 write them, with a parameter of each kind the framework describes (a float, an
# on/off and a list, which the plug-in has none of yet): both come out the same, valid for
# lv2_validate, and a second run changes nothing. The two versions write a list's scale points
# differently (JUCE 7 normalised, JUCE 8 in the parameter's range).
# Usage: lv2_finish.sh FINISH_BUNDLE.cmake ABOUT.ttl PROGRAM.ttl LV2_URI MAINTAINER
set -uo pipefail

finish=$1
about=$2
program=$3
uri=$4
maintainer=$5
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The framework's layout: tab indents, numbers as C++ streams print floats.
write_bundle() { # DIR SCALE_POINT_VALUES...
    local dir=$1 values=("${@:2}")
    mkdir -p "$dir"
    cat >"$dir/manifest.ttl" <<EOF
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .

<$uri>
	a lv2:Plugin ;
	lv2:binary <Morvane.so> ;
	rdfs:seeAlso <dsp.ttl> .

<$uri:UI>
	a ui:X11UI ;
	lv2:binary <Morvane.so> ;
	rdfs:seeAlso <ui.ttl> .

<$uri:preset1>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:label "Tape Echo" ;
	state:state [ <$uri:Program> "0"^^xsd:int ; ] .

EOF
    cat >"$dir/dsp.ttl" <<EOF
@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix plug:  <$uri:> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .

plug:feedback
	a lv2:Parameter ;
	rdfs:label "FEEDBACK" ;
	rdfs:range atom:Float ;
	lv2:default 35 ;
	lv2:minimum 0 ;
	lv2:maximum 120 .

plug:delay
	a lv2:Parameter ;
	rdfs:label "DELAY" ;
	rdfs:range atom:Float ;
	lv2:default 374.971 ;
	lv2:minimum 20 ;
	lv2:maximum 3500 .

plug:sync
	a lv2:Parameter ;
	rdfs:label "SYNC" ;
	rdfs:range atom:Float ;
	lv2:default 1 ;
	lv2:minimum 0 ;
	lv2:maximum 1	 ;
	lv2:portProperty lv2:enumeration , lv2:toggled ;
	lv2:scalePoint [
		rdfs:label "Off" ;
		rdf:value 0 ;
	], [
		rdfs:label "On" ;
		rdf:value 1 ;
	] .

plug:curve
	a lv2:Parameter ;
	rdfs:label "CURVE" ;
	rdfs:range atom:Float ;
	lv2:default 1 ;
	lv2:minimum 0 ;
	lv2:maximum 2	 ;
	lv2:portProperty lv2:enumeration ;
	lv2:scalePoint [
		rdfs:label "Soft; warm" ;
		rdf:value ${values[0]} ;
	], [
		rdfs:label "Hard" ;
		rdf:value ${values[1]} ;
	], [
		rdfs:label "Fold" ;
		rdf:value ${values[2]} ;
	] .

<$uri>
	ui:ui <$uri:UI> ;
	a lv2:Plugin ;
	doap:name "Morvane" ;
	lv2:minorVersion 0 ;
	lv2:microVersion 0 ;
	doap:maintainer [
		a foaf:Person ;
		foaf:name "Morvane Audio" ;
		foaf:mbox <> ;
	] ;
	patch:writable
		plug:feedback ,
		plug:delay ,
		plug:sync ,
		plug:curve ;
	patch:readable
		plug:feedback ,
		plug:delay ,
		plug:sync ,
		plug:curve .
EOF
    cat >"$dir/ui.ttl" <<EOF
@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .
@prefix opts: <http://lv2plug.in/ns/ext/options#> .
@prefix param: <http://lv2plug.in/ns/ext/parameters#> .
@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .

<$uri:UI>
	lv2:extensionData
		ui:idleInterface ,
		opts:interface ,
		ui:noUserResize ,
		ui:resize ;

	lv2:requiredFeature
		ui:idleInterface ,
		urid:map ,
		ui:parent ,
		<http://lv2plug.in/ns/ext/instance-access> ;

	lv2:optionalFeature
		ui:resize ,
		opts:interface ,
		opts:options ;

	opts:supportedOption
		ui:scaleFactor ,
		param:sampleRate .
EOF
}

finish_bundle() { # DIR
    cmake "-DBUNDLE=$1" -DVERSION=1.2.3 "-DURI=$uri" "-DMAINTAINER=$maintainer" "-DABOUT=$about" \
        "-DPROGRAM=$program" -P "$finish"
}

failures=0
write_bundle "$work/juce7" 0 0.5 1
write_bundle "$work/juce8" 0 1 2
for version in juce7 juce8; do
    finish_bundle "$work/$version" || { echo "FAIL: the finishing step failed on $version's files" >&2; exit 1; }
    "$here/lv2_validate.sh" "$work/$version" >"$work/$version.log" 2>&1 || {
        cat "$work/$version.log" >&2
        echo "FAIL: $version's files, finished, do not validate" >&2
        failures=$((failures + 1))
    }
done

if ! diff -r "$work/juce7" "$work/juce8" >&2; then
    echo "FAIL: JUCE 7's and JUCE 8's files differ once finished" >&2
    failures=$((failures + 1))
fi

cp -r "$work/juce8" "$work/again"
finish_bundle "$work/again"
if ! diff -r "$work/juce8" "$work/again" >&2; then
    echo "FAIL: the finishing step changes its own output" >&2
    failures=$((failures + 1))
fi

cat "$work/juce8/dsp.ttl"
((failures == 0)) && echo "both framework versions' LV2 files finish the same, and valid"
exit $((failures > 0))
