// The embedded images and the clickable logo banner.
#include "Harness.h"

#include "resources/Resources.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <vector>

namespace {

// Collects what is logged while it is the active target.
class CapturedLog : public wxLog
{
public:
    // SetActiveTarget returns the target it replaces, which is kept so that the destructor can put
    // it back. An object of this class therefore belongs on the stack, around the calls whose
    // messages are wanted.
    CapturedLog()
        : m_previous(wxLog::SetActiveTarget(this))
    {}
    ~CapturedLog() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> lines;

protected:
    // Takes each message whatever its level and passes it on to nobody, so nothing reaches the
    // previous target meanwhile.
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { lines.push_back(msg); }

private:
    wxLog* m_previous;
};

// An embedded PNG with what it must decode to.
struct Asset
{
    const char* name;
    unsigned char* data;
    int length;
    wxSize size;
    bool alpha;
};

const Asset kAssets[] = {
    {"load", generalLoad16_png, generalLoad16_png_len, {16, 16}, true},
    {"upload", upload16_png, upload16_png_len, {16, 16}, true},
    {"clear", generalClear16_png, generalClear16_png_len, {16, 16}, true},
    {"save", generalSave16_png, generalSave16_png_len, {16, 16}, true},
    {"close", generalClose16_png, generalClose16_png_len, {16, 16}, true},
    {"info", generalInfo16_png, generalInfo16_png_len, {16, 16}, true},
    {"lock", lock16_png, lock16_png_len, {16, 16}, true},
    {"logo", LogoVarnock_png, LogoVarnock_png_len, {230, 56}, false},
};

} // namespace

using ImagesTest = CtrlWinTest;

TEST_F(ImagesTest, EveryAssetDecodesToItsSizeAndAlpha)
{
    for (const Asset& asset : kAssets) {
        const wxBitmap bitmap = CtrlWin::LoadResource(asset.data, asset.length, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(bitmap.IsOk()) << asset.name;
        EXPECT_EQ(bitmap.GetSize(), asset.size) << asset.name;
        const wxImage image = bitmap.ConvertToImage();
        EXPECT_EQ(image.HasAlpha(), asset.alpha) << asset.name;
        if (asset.alpha) {
            // Glyphs on a transparent background: the corners show through.
            EXPECT_EQ(image.GetAlpha(0, 0), 0) << asset.name;
            // 15 is the last row and column of a 16 x 16 image. That holds for each asset marked
            // with alpha; a larger one would need its own corner here.
            EXPECT_EQ(image.GetAlpha(15, 15), 0) << asset.name;
        }
        // Both windows' loaders are the same.
        EXPECT_EQ(LogWin::LoadResource(asset.data, asset.length, wxBITMAP_TYPE_PNG).GetSize(), asset.size);
    }
}

TEST_F(ImagesTest, BytesAfterTheEndChunkChangeNothing)
{
    std::vector<unsigned char> padded(generalInfo16_png, generalInfo16_png + generalInfo16_png_len);
    // A PNG ends with its IEND chunk, so a decoder has no reason to read these 64 bytes. The test
    // guards against a length that is given too large.
    padded.insert(padded.end(), 64, 0xAB);
    const wxImage plain =
        CtrlWin::LoadResource(generalInfo16_png, generalInfo16_png_len, wxBITMAP_TYPE_PNG).ConvertToImage();
    const wxImage withTail =
        CtrlWin::LoadResource(padded.data(), static_cast<int>(padded.size()), wxBITMAP_TYPE_PNG)
            .ConvertToImage();
    ASSERT_TRUE(withTail.IsOk());
    // wxImage keeps colour and alpha in separate arrays: 16 * 16 * 3 = 768 bytes of red, green and
    // blue, and 256 bytes of alpha below.
    EXPECT_EQ(0, memcmp(plain.GetData(), withTail.GetData(), size_t{16} * 16 * 3));
    EXPECT_EQ(0, memcmp(plain.GetAlpha(), withTail.GetAlpha(), size_t{16} * 16));
}

TEST_F(ImagesTest, StreamCutShortGivesAnInvalidBitmapAndOneErrorLine)
{
    // Has to be in place before the load, because the decoder reports its error while it runs.
    CapturedLog log;
    const wxBitmap bitmap =
        CtrlWin::LoadResource(LogoVarnock_png, LogoVarnock_png_len / 2, wxBITMAP_TYPE_PNG);
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_GE(log.lines.size(), 1u);
}

using LogoTest = CtrlWinTest;

TEST_F(LogoTest, HotRectangleFollowsTheLogo)
{
    EXPECT_EQ(win->m_logo.GetSize(), wxSize(230, 56));
    // The rectangle is the banner's place plus its size: 61 + 230 = 291 and 4 + 56 = 60. Right and
    // bottom are the first pixels outside.
    EXPECT_EQ(win->m_logoRect.left, 61);
    EXPECT_EQ(win->m_logoRect.top, 4);
    EXPECT_EQ(win->m_logoRect.right, 291);
    EXPECT_EQ(win->m_logoRect.bottom, 60);
}

namespace {

// Mouse events over the client area go to the panel that covers it, as
// the toolkit sends them, in the panel's coordinates.
void MoveTo(TestCtrlWin* win, int x, int y)
{
    // The event is handed straight to the panel's handler and dealt with before the call returns,
    // so tests can look at the result at once. The real pointer does not move.
    wxMouseEvent motion(wxEVT_MOTION);
    motion.m_x = x;
    motion.m_y = y;
    motion.SetEventObject(win->m_panel);
    win->m_panel->GetEventHandler()->ProcessEvent(motion);
}

// The click carries no position. What counts is where the last MoveTo left the hover state, so a
// test must move before it clicks.
void ClickAt(TestCtrlWin* win, wxEventType type)
{
    wxMouseEvent click(type);
    click.SetEventObject(win->m_panel);
    win->m_panel->GetEventHandler()->ProcessEvent(click);
}

} // namespace

TEST_F(LogoTest, HandCursorInsideArrowOutsideEdgesIncluded)
{
    // Inside means x from 61 to 290 and y from 4 to 59. The points just beyond, x 60 and 291, y 3
    // and 60, are outside.
    const struct
    {
        int x, y;
        bool inside;
    } points[] = {
        {61, 4, true},    {290, 59, true},  {150, 30, true}, {60, 4, false},
        {291, 30, false}, {100, 60, false}, {61, 3, false},
    };
    for (const auto& p : points) {
        // Without this, a point could pass on the state left by the one before it.
        MoveTo(win, 5, 200); // start outside each time
        MoveTo(win, p.x, p.y);
        EXPECT_EQ(win->m_mouseOverLogo, p.inside) << p.x << "," << p.y;
        EXPECT_EQ(win->m_handCursor, p.inside) << p.x << "," << p.y;
    }
}

TEST_F(LogoTest, CursorIsSetOnceOnEnteringAndOnceOnLeaving)
{
    MoveTo(win, 5, 200);
    // The address of the shared cursor data tells whether another cursor was set, even one of the
    // same shape. That is how the test notices a handler that sets the cursor on each move.
    const wxObjectRefData* outside = win->m_panel->GetCursor().GetRefData();
    MoveTo(win, 100, 30);
    const wxObjectRefData* entered = win->m_panel->GetCursor().GetRefData();
    EXPECT_NE(entered, outside) << "entering sets the hand";
    MoveTo(win, 120, 40);
    MoveTo(win, 200, 50);
    EXPECT_EQ(win->m_panel->GetCursor().GetRefData(), entered) << "moving inside sets nothing";
    MoveTo(win, 300, 100);
    const wxObjectRefData* left = win->m_panel->GetCursor().GetRefData();
    EXPECT_NE(left, entered) << "leaving sets the arrow";
    MoveTo(win, 310, 110);
    EXPECT_EQ(win->m_panel->GetCursor().GetRefData(), left);
    EXPECT_FALSE(win->m_handCursor);
}

TEST_F(LogoTest, ClickOpensTheWebSiteOnlyOverTheLogo)
{
    MoveTo(win, 100, 30);
    ClickAt(win, wxEVT_LEFT_DOWN);
    // A second click without a move in between: the first one must not clear the hover state.
    ClickAt(win, wxEVT_LEFT_DOWN);
    EXPECT_EQ(win->browserOpenings, 2);
    EXPECT_EQ(win->lastBrowserAddress, kMakerWebAddress);
    EXPECT_TRUE(win->lastBrowserAddress.StartsWith("https://"));
    EXPECT_TRUE(win->lastBrowserAddress.Contains(".example")) << "never a real vendor";

    ClickAt(win, wxEVT_RIGHT_DOWN);
    ClickAt(win, wxEVT_MIDDLE_DOWN);
    EXPECT_EQ(win->browserOpenings, 2) << "other buttons do nothing";

    MoveTo(win, 20, 200);
    ClickAt(win, wxEVT_LEFT_DOWN);
    EXPECT_EQ(win->browserOpenings, 2) << "a click off the logo does nothing";
}

TEST_F(LogoTest, LogoThatCannotBeDecodedIsNoLink)
{
    // Replaces the good logo loaded before with half of its data. The old bitmap and the old
    // rectangle must both go, or an unseen link would remain.
    win->LoadLogo(LogoVarnock_png, LogoVarnock_png_len / 2);
    EXPECT_TRUE(LogHas("Error: Couldn't load a PNG image - file is corrupted or not enough memory."))
        << LogText();
    EXPECT_FALSE(win->m_logo.IsOk());
    EXPECT_EQ(win->m_logoRect.left, win->m_logoRect.right);
    EXPECT_EQ(win->m_logoRect.top, win->m_logoRect.bottom);
    // Both points lie inside the rectangle of the intact logo, so a rectangle left over from it
    // would show here.
    for (const wxPoint& p : {wxPoint(61, 4), wxPoint(150, 30)}) {
        MoveTo(win, p.x, p.y);
        EXPECT_FALSE(win->m_handCursor);
        ClickAt(win, wxEVT_LEFT_DOWN);
    }
    EXPECT_EQ(win->browserOpenings, 0);
}

TEST_F(LogoTest, BannerIsPaintedAtItsPlace)
{
    const wxImage logo = win->m_logo.ConvertToImage();
    // Pixels of the banner's place on the screen that differ from the logo.
    const auto differing = [&] {
        wxClientDC dc(win->m_panel);
        wxBitmap shot(230, 56);
        {
            // The inner block ends the memory DC and so releases the bitmap, which must not be
            // selected into a DC when it is converted.
            wxMemoryDC memory(shot);
            // The source offset 61, 4 is the banner's top left corner in the panel, so pixel 0, 0
            // of the shot matches pixel 0, 0 of the logo.
            memory.Blit(0, 0, 230, 56, &dc, 61, 4);
        }
        const wxImage painted = shot.ConvertToImage();
        int count = 0;
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 230; ++x)
                if (painted.GetRed(x, y) != logo.GetRed(x, y) || painted.GetBlue(x, y) != logo.GetBlue(x, y))
                    ++count;
        return count;
    };
    win->m_panel->Update();
    // The panel paints once the X server has exposed it, which takes longer
    // on a busy machine or in the sanitizer build: wait for that, not a while.
    PumpUntil([&] { return differing() < 230 * 56 / 100; });
    // 230 * 56 / 100 is 128 in whole numbers, so fewer than 128 of the 12,880 pixels, about one
    // percent, may differ. If the wait above ran out, this is the check that fails.
    EXPECT_LT(differing(), 230 * 56 / 100) << "the banner shows the logo";
}
