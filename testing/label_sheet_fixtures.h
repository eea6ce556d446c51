#pragma once

// Test support for the catalogue of label sheets: a small catalogue in the form of glabels-data's
// template files (every unit, an equivalent, several layouts, labels that are not rectangles, paper
// the printer has not), a file of damaged sheets and a file that is not XML, written into a directory
// that ROSTER_SHEETS_DIR can name.

#include <filesystem>
#include <fstream>
#include <string>

namespace rd {

/// Sheets that read well. Test L30 is a Letter sheet of 3 x 10 address labels in inches; Test A21 an
/// A4 sheet of 3 x 7 in millimetres; Test P14 an A4 sheet of 2 x 7 in points, bare and "pt"; Other CM2
/// one row in centimetres and picas (no pitch down); Test TWO two layouts; Test ROUND, Test CD and
/// Test OVAL labels that are not rectangles; Test WIDE paper of its own size.
inline constexpr const char* kGoodSheets = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Test" part="L30" size="US-Letter" _description="Address Labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="2.625in" height="1in" round="0.0625in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="3" ny="10" x0="0.15625in" y0="0.5in" dx="2.78125in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Test" part="L30B" equiv="L30"/>
  <Template brand="Test" part="A21" size="A4" description="Mailing labels">
    <Label-rectangle id="0" width="63.5mm" height="38.1mm" round="2mm">
      <Markup-margin size="1.5mm"/>
      <Layout nx="3" ny="7" x0="7.2mm" y0="15.15mm" dx="66mm" dy="38.1mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Test" part="P14" size="A4" _description="Two across in points">
    <Label-rectangle id="0" width="280.9" height="108pt">
      <Markup-margin size="5"/>
      <Layout nx="2" ny="7" x0="13.3" y0="43.5" dx="288" dy="108"/>
    </Label-rectangle>
  </Template>
  <Template brand="Other" part="CM2" size="A4" _description="Centimetres and picas">
    <Label-rectangle id="0" width="7cm" height="6pc">
      <Layout nx="2" ny="1" x0="1cm" y0="2pc" dx="8cm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Test" part="TWO" size="US-Letter" _description="Two layouts">
    <Label-rectangle id="0" width="2in" height="1in">
      <Markup-margin size="0.1in"/>
      <Layout nx="2" ny="3" x0="0.5in" y0="0.5in" dx="2.5in" dy="1in"/>
      <Layout nx="1" ny="2" x0="5.5in" y0="0.5in" dx="0" dy="1.5in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Test" part="ROUND" size="US-Letter" _description="Round Labels">
    <Label-round id="0" radius="0.75in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="4" ny="5" x0="0.5in" y0="0.75in" dx="2in" dy="2in"/>
    </Label-round>
  </Template>
  <Template brand="Test" part="CD" size="A4" _description="CD/DVD Labels">
    <Label-cd id="0" radius="58.5mm" hole="20.5mm" waste="1mm">
      <Layout nx="1" ny="2" x0="46.5mm" y0="15mm" dx="0" dy="150mm"/>
    </Label-cd>
  </Template>
  <Template brand="Test" part="OVAL" size="A4" _description="Oval Labels">
    <Label-ellipse id="0" width="60mm" height="40mm">
      <Layout nx="3" ny="6" x0="10mm" y0="10mm" dx="65mm" dy="45mm"/>
    </Label-ellipse>
  </Template>
  <Template brand="Test" part="WIDE" size="Other" width="4in" height="6in" _description="Shipping">
    <Label-rectangle id="0" width="4in" height="6in">
      <Layout nx="1" ny="1" x0="0" y0="0"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)";

/// Sheets of which every one but Test GOOD is damaged: a length that is no number, a missing
/// attribute, an absurd size, a count of no labels, an entity of the file's own DOCTYPE, a description
/// holding an escape sequence, an equivalent of no sheet and two of each other; and an equivalent of an
/// equivalent, Test CHAIN, which is read.
inline constexpr const char* kDamagedSheets = R"(<?xml version="1.0"?>
<!DOCTYPE Glabels-templates [ <!ENTITY wide "2in"> ]>
<Glabels-templates>
  <Template brand="Bad" part="NUMBER" size="A4" _description="x">
    <Label-rectangle id="0" width="two inches" height="1in"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="MISSING" size="A4" _description="x">
    <Label-rectangle id="0" width="2in"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="HUGE" size="A4" _description="x">
    <Label-rectangle id="0" width="9000mm" height="1in"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="NONE" size="A4" _description="x">
    <Label-rectangle id="0" width="2in" height="1in"><Layout nx="0" ny="1" x0="0" y0="0"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="ENTITY" size="A4" _description="x">
    <Label-rectangle id="0" width="&wide;" height="1in"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="NOLAYOUT" size="A4" _description="x">
    <Label-rectangle id="0" width="2in" height="1in"/>
  </Template>
  <Template brand="Test" part="GOOD" size="A4" _description="Clear&#27;[2J screen">
    <Label-rectangle id="0" width="2in" height="1in"><Layout nx="1" ny="1" x0="1in" y0="1in"/></Label-rectangle>
  </Template>
  <Template brand="Bad" part="NOWHERE" equiv="9999"/>
  <Template brand="Test" part="CHAIN" equiv="L30B"/>
  <Template brand="Bad" part="LOOP1" equiv="LOOP2"/>
  <Template brand="Bad" part="LOOP2" equiv="LOOP1"/>
</Glabels-templates>
)";

/// Writes the catalogue into `directory`: the good sheets, the damaged ones, a file that is not XML, and
/// files that are not template files (which are not read).
inline void write_sheet_catalog(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "test-templates.xml") << kGoodSheets;
  std::ofstream(directory / "damaged-templates.xml") << kDamagedSheets;
  std::ofstream(directory / "garbage-templates.xml") << "<Glabels-templates><Template brand=";
  std::ofstream(directory / "paper-sizes.xml") << "<Glabels-paper-sizes/>";
  std::ofstream(directory / "notes.txt") << "not a catalogue";
}

}  // namespace rd
