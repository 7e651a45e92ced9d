// A running program's controls as a screen reader finds and works them:
// through the desktop's accessibility bus (AT-SPI).
#ifndef QUILLON_TESTS_ACCESSIBILITYTREE_H
#define QUILLON_TESTS_ACCESSIBILITYTREE_H

#include <atspi/atspi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GObjectUnref
{
    void operator()(void* object) const;
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;

// The application object of the program with this process id, once it has
// published one on the bus; null before.
Accessible ApplicationOf(int pid);

// Every object below `root`, depth first, for which `match` holds.
std::vector<Accessible> FindAll(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match);

// The first object below `root` with this role and name; null if none.
Accessible FindNamed(AtspiAccessible* root, AtspiRole role, const std::string& name);

std::string NameOf(AtspiAccessible* object);
// The whole text of a text control, as the bus reads it now.
std::string TextOf(AtspiAccessible* object);
bool HasState(AtspiAccessible* object, AtspiStateType state);

// Replaces the text of an editable text control; false if refused.
bool SetText(AtspiAccessible* object, const std::string& text);
// The control's first action (a button's click); false if refused.
bool Activate(AtspiAccessible* object);

#endif
