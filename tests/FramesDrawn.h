// Counts the frames GTK draws for a shown top-level window while it lives:
// a window can answer every timer and still never be drawn, when something
// due before drawing is always waiting. Tests and benchmarks both count
// frames with it.
#ifndef QUILLON_TESTS_FRAMESDRAWN_H
#define QUILLON_TESTS_FRAMESDRAWN_H

class wxWindow;

class FramesDrawn
{
public:
    explicit FramesDrawn(wxWindow* topLevel);
    ~FramesDrawn();
    FramesDrawn(const FramesDrawn&) = delete;
    FramesDrawn& operator=(const FramesDrawn&) = delete;
    long Count() const { return m_count; }

private:
    void* m_clock = nullptr;
    unsigned long m_handler = 0;
    long m_count = 0;
};

#endif
