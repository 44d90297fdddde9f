#pragma once

// Reading the settings panel as a person sees it: the texts shown, the
// button and the switch that carry a text.

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <string>
#include <vector>

namespace norvale::settingstest {

template <class T>
inline void collect(Gtk::Widget& widget, std::vector<T*>& out) {
    if (auto* found = dynamic_cast<T*>(&widget)) out.push_back(found);
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

template <class T>
std::vector<T*> all(Gtk::Widget& widget) {
    std::vector<T*> out;
    collect(widget, out);
    return out;
}

// The texts of the labels a person sees now.
inline std::vector<std::string> shownTexts(Gtk::Widget& widget) {
    std::vector<std::string> texts;
    for (auto* label : all<Gtk::Label>(widget))
        if (label->is_drawable()) texts.push_back(label->get_text());
    return texts;
}

inline bool shows(Gtk::Widget& widget, const std::string& text) {
    const auto texts = shownTexts(widget);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

inline Gtk::Button* buttonShowing(Gtk::Widget& widget, const std::string& text) {
    for (auto* button : all<Gtk::Button>(widget))
        for (auto* label : all<Gtk::Label>(*button))
            if (label->get_text().raw() == text) return button;
    return nullptr;
}

// The switch of the row labelled `text`.
inline Gtk::Switch* switchLabelled(Gtk::Widget& widget, const std::string& text) {
    for (auto* label : all<Gtk::Label>(widget))
        if (label->get_text().raw() == text)
            if (auto* row = label->get_parent())
                if (auto* toggle = dynamic_cast<Gtk::Switch*>(row->get_last_child())) return toggle;
    return nullptr;
}

}  // namespace norvale::settingstest
