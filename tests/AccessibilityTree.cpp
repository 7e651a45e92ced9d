/*
 * Walks the accessibility tree of a running program and reads or works the controls found there.
 * ApplicationOf gives the root for a process id, FindAll and FindNamed search below it, and their
 * results go to the functions that read or act on one object. Object references sit in smart
 * pointers that release through GObjectUnref. The bus calls are given no place for an error, so a
 * failure shows only as null, an empty result or false.
 */
#include "AccessibilityTree.h"

namespace {

// A broken tree with a cycle must not recurse forever; Quillon's is a few
// levels deep (application, frame, filler, control).
const int kMaxDepth = 40;

void Collect(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& match, int depth,
             std::vector<Accessible>& found)
{
    // The root's children are read at depth 0, so the walk reaches 41 levels below the root before
    // it stops.
    if (depth > kMaxDepth)
        return;
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        Accessible child(atspi_accessible_get_child_at_index(node, i, nullptr));
        // Stays usable after the move below: the object is then held by `found`, or otherwise by
        // `child` until this turn ends, so the recursion has a live node either way.
        AtspiAccessible* raw = child.get();
        if (!raw)
            continue;
        if (match(raw))
            found.push_back(std::move(child));
        Collect(raw, match, depth + 1, found);
    }
}

// The interfaces' getters hand out a reference of their own.
template <typename Interface>
using Owned = std::unique_ptr<Interface, GObjectUnref>;

} // namespace

void GObjectUnref::operator()(void* object) const
{
    if (object)
        g_object_unref(object);
}

Accessible ApplicationOf(int pid)
{
    Accessible desktop(atspi_get_desktop(0));
    const int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && static_cast<int>(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            return app;
    }
    return nullptr;
}

std::vector<Accessible> FindAll(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match)
{
    std::vector<Accessible> found;
    if (root)
        Collect(root, match, 0, found);
    return found;
}

Accessible FindNamed(AtspiAccessible* root, AtspiRole role, const std::string& name)
{
    // The role is compared first, so names are fetched only for objects of the right role. The
    // whole tree is walked even after a match; the later matches are released on return.
    std::vector<Accessible> found = FindAll(root, [&](AtspiAccessible* object) {
        return atspi_accessible_get_role(object, nullptr) == role && NameOf(object) == name;
    });
    return found.empty() ? nullptr : std::move(found.front());
}

std::string NameOf(AtspiAccessible* object)
{
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

std::string TextOf(AtspiAccessible* object)
{
    const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text)
        return "";
    // Counted in characters, not bytes, as are the offsets of the call below.
    const int length = atspi_text_get_character_count(text.get(), nullptr);
    gchar* contents = atspi_text_get_text(text.get(), 0, length, nullptr);
    std::string result = contents ? contents : "";
    g_free(contents);
    return result;
}

bool HasState(AtspiAccessible* object, AtspiStateType state)
{
    // States change while the program runs; the library's copy may be old.
    atspi_accessible_clear_cache(object);
    const Owned<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

bool SetText(AtspiAccessible* object, const std::string& text)
{
    const Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    return editable && atspi_editable_text_set_text_contents(editable.get(), text.c_str(), nullptr);
}

bool Activate(AtspiAccessible* object)
{
    const Owned<AtspiAction> action(atspi_accessible_get_action_iface(object));
    return action && atspi_action_do_action(action.get(), 0, nullptr);
}
