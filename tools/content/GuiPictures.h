#pragma once

class ContentWriter;

// The GUI's pictures: the menu background, the two splash pictures, the loading animation scene
// "gui/loading", the country flags, the weather icons, the track map and the radar markers.
// gui/gui.xml names the graphics by these files (docs/ARCHITECTURE.md lists them).
bool WriteGuiPictures(const ContentWriter& writer);
