#pragma once

class ContentWriter;

// The skier's outfit pictures in "textures/skier/": the dress layers (colour-blend maps, detail
// pictures with their alpha, the shirt), the equipment, the helmet, the colour chart the ski
// tuning picks from, the face, gloves, boots and goggles, and the DDS copies the physics test
// mode loads.
bool WriteSkierTextures(const ContentWriter& writer);
