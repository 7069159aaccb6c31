/*
 * Shared fixtures for the GUI tests: a helper that parses XML text into a heap-held TinyXML
 * document, a GUI description and a string table in XML. Element pointers such as the
 * RootElement() a StringTable is built from point into the returned document, so a test keeps the
 * unique_ptr for as long as it uses them. The string table defines texts in English, in German and
 * with no language, spread over a section and the top level, for lookups that find or miss a text.
 */
#pragma once

#include "platform/gui/GuiSystem.h"
#include "platform/gui/StringTable.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

// Parses XML text for a test; the document stays alive with the fixture.
inline std::unique_ptr<TiXmlDocument> ParseXml(const std::string& text)
{
    auto document = std::make_unique<TiXmlDocument>();
    // TIXML_ENCODING_UTF8 makes TinyXML read the text as UTF-8 whatever the text declares, so the
    // non-ASCII letters in the raw strings, such as the German menu title, come through intact.
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return document;
}

// A small description with every element kind, a modal box, two HUDs and a template.
inline const char* kGuiXml = R"(<gui>
  <color id="accent" r="1" g="0" b="0"/>
  <graphic id="flag_eu" file="gui/flag_eu.png"/>
  <dialog id="mainmenu" x="0.1" y="0.05" width="0.8" height="0.6">
    <text id="title" x="0.02" y="0.01" width="0.7" height="0.04" text="menu_title"/>
    <button id="play" x="0.02" y="0.06" width="0.3" height="0.05" text="menu_play"/>
    <button id="options" x="0.02" y="0.12" width="0.3" height="0.05" text="Options" ghosted="1"/>
    <container id="box" x="0.4" y="0.06" width="0.3" height="0.2">
      <!-- a comment among the elements changes nothing -->
      <checkbox id="show" x="0" y="0" width="0.05" height="0.05"/>
      <radio id="male" x="0" y="0.06" width="0.1" height="0.05" selected="1"/>
      <radio id="female" x="0.12" y="0.06" width="0.1" height="0.05"/>
    </container>
    <slider id="volume" x="0.02" y="0.3" width="0.4" height="0.05" value="0.5"/>
    <input id="nickname" x="0.02" y="0.37" width="0.4" height="0.05" filter="7" maxlength="8"/>
    <input id="password" x="0.02" y="0.43" width="0.4" height="0.05" masked="1"/>
    <number id="distance" x="0.5" y="0.3" width="0.2" height="0.05" suffix=" m"/>
    <image id="flag" x="0.5" y="0.37" width="0.1" height="0.05" image="flag_eu"/>
    <link id="website" x="0.5" y="0.43" width="0.2" height="0.05" href="https://example.invalid/" text="Web"/>
    <model id="skier" x="0.5" y="0.5" width="0.2" height="0.05" camera="cam_guiShape1"/>
    <button id="turn_left" x="0.02" y="0.5" width="0.1" height="0.05" hold="1"/>
  </dialog>
  <dialog id="messagebox" width="0.5" height="0.2">
    <text id="messagebox_message" x="0.01" y="0.01" width="0.48" height="0.1"/>
    <button id="okay" x="0.1" y="0.12" width="0.3" height="0.05" text="dialog_okay"/>
  </dialog>
  <dialog id="credits" width="0.6" height="0.4" duration="20">
    <text id="lines" width="0.6" height="0.1" fontsize="0.025" text="credits_text"/>
  </dialog>
  <hud id="PlayerName" width="0.2" height="0.1"><text id="name" width="0.2" height="0.05"/></hud>
  <hud id="PlayerSpeed" width="0.2" height="0.1"><number id="kmh" width="0.2" height="0.05"/></hud>
  <template id="profile_listitem">
    <container id="item" width="0.3" height="0.05"><button id="profile_id" width="0.3" height="0.05" text="none"/></container>
  </template>
</gui>)";

// The text attributes menu_title, menu_play, dialog_okay and credits_text in kGuiXml name keys
// defined here, while "Options" matches no key; dialog_okay and credits_text have a text with no
// language, and hint0 sits outside any section with only a German text.
inline const char* kStringsXml = R"(<strings>
  <section id="menu">
    <string id="menu_title"><text language="en">Main menu</text><text language="de">Hauptmenü</text></string>
    <string id="menu_play"><text language="en">Play</text><text language="de">Spielen</text></string>
    <string id="dialog_okay"><text>Okay</text></string>
    <string id="message_hitkey"><text language="en">Press a key</text></string>
    <string id="message_other"><text language="en">Something else</text></string>
    <string id="credits_text"><text>Line one<br/>Line two<br/>Line three</text></string>
  </section>
  <string id="hint0"><text language="de">Tipp: fahr schnell [left]</text></string>
</strings>)";
