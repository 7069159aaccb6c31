#pragma once

namespace Du3 {

// The foundation's start-up list. Classes request their stream registration from static
// initialisers by adding an initializer here (each enters the class's factory into the stream
// factory table); the program runs the list once with Initialize before it loads any stream. This
// is the foundation's Du3::Main, not the process entry ::Main of runtime/Main.h: code that calls
// the process entry does not use `using namespace Du3`.
class Main {
public:
    using Initializer = void (*)();

    // Appends an initializer; one that is listed already is not added again. Safe during static
    // initialisation.
    static void AddInitializer(Initializer initializer);
    // Runs, in the order added, every listed initializer that has not run yet; so each runs once.
    static void Initialize();
};

} // namespace Du3
