#pragma once

// What assistive tools see of the panel's buttons (ButtonBase, known by its quiet-focus flag and
// its click signal): a button that acts on Press only while enabled, and tells its disabled and,
// where it has one, its expanded state, which Qt Quick's own accessibility leaves out. The last
// factory installed is asked first, so this goes in after Qt Quick's. Installing it again does
// nothing.
void installButtonAccessibility();
