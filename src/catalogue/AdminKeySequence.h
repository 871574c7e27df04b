#pragma once

namespace kv {

// The hidden administrator sequence: the letters V, O, L, T, K typed while Ctrl is held
// down once. position is the place (1 to 5) of the letter expected next; key is a Qt key
// code. Returns true when the press completes the sequence (position is then 1 again).
// Presses without Ctrl change nothing; any other key with Ctrl, the Ctrl press itself
// included, starts over.
bool advanceAdminKeySequence(int& position, int key, bool ctrlHeld);

// A letter key as its Latin capital, whatever layout is active: the letters of the Russian
// layout map to the Latin letters on the same keys. Other keys are returned as they are.
int latinLetterKey(int key);

} // namespace kv
