#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

class TForm2;
class TForm3;
class TForm4;
class TFmAbout1;
class TFormSettings;
class TFormExport;
class Tfmlegend;

// A dialog made when it is first wanted and kept from then on: most sessions open few of them,
// and the start shows its main window sooner without them.
template <class T> class DialogSlot
{
public:
    explicit DialogSlot(std::function<std::unique_ptr<T>()> make) : m_make(std::move(make)) {}

    T& get()
    {
        if (!m_made) {
            m_made = m_make();
            for (const auto& action : m_whenMade)
                action(*m_made);
            m_whenMade.clear();
        }
        return *m_made;
    }
    // Runs action on the dialog when it is made, or at once if it is.
    void whenMade(std::function<void(T&)> action)
    {
        if (m_made)
            action(*m_made);
        else
            m_whenMade.push_back(std::move(action));
    }

private:
    std::function<std::unique_ptr<T>()> m_make;
    std::unique_ptr<T> m_made;
    std::vector<std::function<void(T&)>> m_whenMade;
};

// The main window's handle on one dialog: it stands for a pointer to it, which makes the dialog
// at its first use. An empty handle stands for no dialog.
template <class T> class LazyWindow
{
public:
    LazyWindow() = default;
    LazyWindow(DialogSlot<T>& slot) : m_slot(&slot) {}

    T* get() const { return m_slot ? &m_slot->get() : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    void whenMade(std::function<void(T&)> action) const
    {
        if (m_slot)
            m_slot->whenMade(std::move(action));
    }

private:
    DialogSlot<T>* m_slot = nullptr;
};

// The program's dialogs, each made at its first use and kept until the end (ProgramDialogs
// holds them). The main window opens them through these.
struct AppWindows
{
    LazyWindow<TForm2> quantityDialog;
    LazyWindow<TForm3> deleteDialog;
    LazyWindow<TForm4> transferDialog;
    LazyWindow<TFmAbout1> aboutWindow;
    LazyWindow<TFormSettings> settingsDialog;
    LazyWindow<TFormExport> exportDialog;
    LazyWindow<Tfmlegend> legendWindow;
};

} // namespace kv
