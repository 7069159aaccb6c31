#pragma once

class ContentWriter;

// Writes every piece of the demo content below the writer's folder: the viewer's patch, the demo
// track, the skier and its animations and outfit, the GUI pictures, the sounds and music, the
// developer modes' scenes. Each piece that fails is named on standard error; the number of
// failed pieces is returned. The foundation's initializers must have run.
int WriteDemoContent(const ContentWriter& writer);
