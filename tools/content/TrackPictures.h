#pragma once

class ContentWriter;

// The pictures the demo track's scenes name: snow, mountains, sky, the default banner, the start
// and finish banners, the net, the trees, the snow particles and the advertisement the demo
// edition puts on the banners.
bool WriteTrackPictures(const ContentWriter& writer);
