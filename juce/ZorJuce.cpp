// Anchor of the shared JUCE library: the module sources are added by the build.
