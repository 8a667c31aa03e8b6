/*
 * Shows a text note as a box centred over the editor and keeps it there until a mouse button is
 * pressed. show() stores the text and activates the group, and idle() then paints it into the
 * editor's back buffer, again whenever the editor is dirty. While the note is shown, onMouse()
 * takes every mouse event; any button press hides it and marks the editor dirty.
 */
#include "effect/editor/MessageNote.h"

#include "framework/gui/CDrawBuffer.h"
#include "framework/gui/CPluginUI.h"

#include <vector>

namespace {

// The text area is 520 - 2 * 12 = 496 pixels wide.
constexpr int32_t kWidth = 520;
constexpr int32_t kPadding = 12;
constexpr int32_t kLineGap = 4;

// The text in lines that fit the note, broken after blanks where it can be
// and anywhere in a word (a long path) where it cannot.
std::vector<std::string> linesOf(CDrawBuffer& buffer, const std::string& text, int32_t width)
{
    const SizeHW room = buffer.getSize();
    auto fits = [&](const std::string& s) {
        return buffer.drawText(s.c_str(), 0, 0, room.width, room.height, CDrawBuffer::AlignLeft, true).width <= width;
    };
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty()) {
        size_t end = rest.size();
        // Shortens the line one character at a time, never below one character, so every pass
        // consumes text even if one glyph is too wide.
        while (end > 1 && !fits(rest.substr(0, end)))
            --end;
        if (end < rest.size()) {
            // The blank > 0 check stops an empty line, which would erase nothing and loop forever;
            // for example "ab cd" fitting only "ab c" breaks at 2, giving "ab".
            const size_t blank = rest.rfind(' ', end);
            if (blank != std::string::npos && blank > 0)
                end = blank;
        }
        lines.push_back(rest.substr(0, end));
        rest.erase(0, end);
        // Blanks left at the break are dropped so the next line starts with text.
        while (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
    }
    return lines;
}

}  // namespace

MessageNote::MessageNote(CPluginUI* editor)
    : CControlGroup(editor, -1)
{
    // Pedal groups rebuilt after the note is added still go beneath it.
    onTop = true;
}

void MessageNote::show(const std::string& text)
{
    if (editor == nullptr)
        return;
    // A drag in progress ends for the host before the note takes the mouse.
    if (editor->isMouseCaptured())
        editor->cancelMouse();
    text_ = text;
    shown_ = true;
    // Clearing drawn_ makes the next idle() paint the note.
    drawn_ = false;
    setActive(true);
}

bool MessageNote::onMouse(int32_t x, int32_t y, ModifierKeys modifiers, MouseCode code)
{
    (void)x;
    (void)y;
    lastModifiers = modifiers;
    // Returning false lets other controls have the mouse once the note is hidden.
    if (!shown_ || editor == nullptr)
        return false;
    // Only presses dismiss it; moves and releases are swallowed.
    if (code == kMouseLeftDown || code == kMouseMiddleDown || code == kMouseRightDown) {
        shown_ = false;
        setActive(false);
        editor->updateAllValues();
        editor->setDirty(true);
    }
    return true;
}

void MessageNote::idle(bool moved, int32_t x, int32_t y)
{
    (void)moved;
    (void)x;
    (void)y;
    if (shown_ && editor != nullptr && (!drawn_ || editor->isDirty()))
        draw();
}

void MessageNote::draw()
{
    CDrawBuffer* buffer = editor->getBackBuffer();
    if (buffer == nullptr || !buffer->isValid())
        return;
    // Set only after the buffer check, so an invalid buffer is retried at the next idle().
    drawn_ = true;
    const Color savedColour = buffer->getTextColor();
    const Color savedFill = buffer->getFillColor();
    const Color savedPen = buffer->getPenColor();
    const int32_t savedFont = buffer->getFont();
    const int32_t savedWidth = buffer->getLineWidth();
    buffer->setFont(0);
    buffer->resetClip();
    const SizeHW board = editor->getEditorSize();
    const std::vector<std::string> lines = linesOf(*buffer, text_, kWidth - 2 * kPadding);
    const int32_t lineHeight = buffer->drawText("Qy", 0, 0, board.width, board.height, 0, true).height + kLineGap;
    // Three lines of 18 pixels give 3 * 18 + 24 = 78.
    const int32_t h = static_cast<int32_t>(lines.size()) * lineHeight + 2 * kPadding;
    const Rect note {(board.width - kWidth) / 2, (board.height - h) / 2, kWidth, h};
    buffer->setFillColor(Color::rgba(32, 32, 32));
    buffer->fillRect(note.x, note.y, note.w, note.h);
    buffer->setPenColor(Color::rgba(255, 255, 0));
    buffer->setLineWidth(1);
    buffer->frameRect(note.x, note.y, note.w, note.h);
    buffer->setTextColor(Color::rgba(255, 255, 255));
    int32_t y = note.y + kPadding;
    for (const std::string& line : lines) {
        buffer->drawText(
            line.c_str(), note.x + kPadding, y, note.w - 2 * kPadding, lineHeight, CDrawBuffer::AlignCentre, false);
        y += lineHeight;
    }
    // The buffer's colours, font and line width are restored so later drawing by other controls is
    // unchanged.
    buffer->setTextColor(savedColour);
    buffer->setFillColor(savedFill);
    buffer->setPenColor(savedPen);
    buffer->setFont(savedFont);
    buffer->setLineWidth(savedWidth);
    // While the whole board is repainted anyway, that repaint shows the note.
    if (!editor->isDirty())
        editor->redrawRect(note);
}
