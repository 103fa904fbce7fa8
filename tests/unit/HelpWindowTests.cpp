/*
 * Checks the help text for a firmware update and the window that shows it. The text tests cut the
 * string into lines with linesOf and compare them with tables that count lines from 1. The window
 * tests build windows of their own and reach the content, editor and scroll bar through lookups
 * that return null when the component tree has another shape, so a test asserts on the pointer
 * before using what it points to. They then resize, show, close or send keys to the window, and
 * pump the message loop where an effect may arrive late.
 */
#include "ui/HelpWindow.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{
// The lines of a text in which every line, the last included, ends with a line feed.
std::vector<juce::String> linesOf (const juce::String& text)
{
    std::vector<juce::String> lines;
    // start is the index just past the last line feed found. For "a\n\n" the feeds at 1 and 2 give
    // the lines "a" and "", and start ends at 3, the length of the text.
    int start = 0;

    for (int end = text.indexOfChar ('\n'); end >= 0; end = text.indexOfChar (start, '\n'))
    {
        lines.push_back (text.substring (start, end));
        start = end + 1;
    }

    // Text after the last feed is reported here and left out of the result: "a\nb" stops with
    // start at 2 and a length of 3. This is an EXPECT because a fatal assertion can't be used in a
    // function that returns a value.
    EXPECT_EQ (start, text.length()) << "text after the last line feed";
    return lines;
}

// Null when the window has no content or content of another class. The caller doesn't own the
// pointer.
OrbelundHelpWindowContentComp* contentOf (OrbelundHelpWindowClass& window)
{
    return dynamic_cast<OrbelundHelpWindowContentComp*> (window.getContentComponent());
}

// Null unless the content has exactly one child and that child is a text editor, so a non-null
// result also proves that contentOf finds the content.
juce::TextEditor* editorOf (OrbelundHelpWindowClass& window)
{
    auto* content = contentOf (window);
    return content != nullptr && content->getNumChildComponents() == 1
               ? dynamic_cast<juce::TextEditor*> (content->getChildComponent (0))
               : nullptr;
}

// A juce::TextEditor scrolls its text in a viewport that is one of its direct children, found here
// by type. The bar belongs to that viewport, so the pointer is good only while the editor lives.
juce::ScrollBar* verticalScrollBarOf (juce::TextEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return &viewport->getVerticalScrollBar();

    return nullptr;
}

// Looks at direct children only, and counts classes derived from ComponentType too.
template <typename ComponentType>
int countChildrenOfType (juce::Component& parent)
{
    int count = 0;

    for (auto* child : parent.getChildren())
        if (dynamic_cast<ComponentType*> (child) != nullptr)
            ++count;

    return count;
}
} // namespace

//==============================================================================
TEST (HelpInstructions, IsTwentyTwoAsciiLinesOf985Characters)
{
    EXPECT_EQ (Orbelundinstructions.length(), 985);
    // As many UTF-8 bytes as characters means that each character takes one byte. The count leaves
    // out the terminating null.
    EXPECT_EQ (Orbelundinstructions.getNumBytesAsUTF8(), (size_t) 985);
    EXPECT_TRUE (Orbelundinstructions.endsWithChar ('\n'));
    EXPECT_FALSE (Orbelundinstructions.containsChar ('\r'));

    // The line feed is the one control character allowed, so a tab fails as well.
    for (auto c : Orbelundinstructions)
        EXPECT_TRUE ((c >= 0x20 && c < 0x7f) || c == '\n') << "character " << (int) c;

    EXPECT_EQ (linesOf (Orbelundinstructions).size(), 22u);
}

TEST (HelpInstructions, LinesReadAsWritten)
{
    const auto lines = linesOf (Orbelundinstructions);
    // Fatal, because the table below indexes up to lines[21].
    ASSERT_EQ (lines.size(), 22u);

    const struct
    {
        size_t line;
        const char* text;
    } cases[] = {
        { 1, "Firmware Update Procedure. " },
        { 2, "The procedure requires a PC or Mac with a standard USB Interface and the specified DC power supply. " },
        { 3, "" },
        { 5, " 1. Unplug all cables from the pedal. " },
        { 11, "" },
        { 12, "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: " },
        { 14, " 8. (STEP1) Select the pedal in the combo box (see note). " },
        { 16, "10. Wait for the progress bar to reach 100% and for the pedal to automatically restart. " },
        { 17, "" },
        { 18, "Note: You should select \"USB Audio Device\", if you use Windows XP." },
        { 19, "" },
        { 20, "" },
        { 21, "Trouble Shooting:" },
        { 22, " - Please quit any MIDI related application on your PC or Mac." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lines[c.line - 1], juce::String (c.text)) << "line " << c.line;
}

TEST (HelpInstructions, SpacesAtLineEndsAndStepNumbers)
{
    const auto lines = linesOf (Orbelundinstructions);
    ASSERT_EQ (lines.size(), 22u);

    const std::set<size_t> empty { 3, 11, 17, 19, 20 };
    // Together with the five empty lines this leaves 18, 21 and 22 as the lines that have text but
    // no space at the end.
    const std::set<size_t> endWithSpace { 1, 2, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16 };
    const std::set<size_t> beginWithSpace { 5, 6, 7, 8, 9, 10, 13, 14, 15, 22 };
    const std::vector<size_t> steps { 5, 6, 7, 8, 9, 10, 13, 14, 15, 16 }; // the lines of steps 1 to 10

    for (size_t n = 1; n <= lines.size(); ++n)
    {
        const auto& line = lines[n - 1];
        SCOPED_TRACE ("line " + std::to_string (n) + ": \"" + line.toStdString() + "\"");

        EXPECT_EQ (line.isEmpty(), empty.count (n) == 1);
        EXPECT_EQ (line.endsWithChar (' '), endWithSpace.count (n) == 1);
        EXPECT_EQ (line.startsWithChar (' '), beginWithSpace.count (n) == 1);
    }

    for (size_t step = 1; step <= steps.size(); ++step)
        EXPECT_TRUE (lines[steps[step - 1] - 1].trimStart().startsWith (juce::String (step) + ". "))
            << "step " << step << " on line " << steps[step - 1];
}

//==============================================================================
TEST (HelpWindow, IsAHiddenResizableDesktopWindowTitledFirmwareUpdateHelp)
{
    OrbelundHelpWindowClass window;

    EXPECT_EQ (window.getName(), "Firmware Update Help");
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xffeff2f3));

    // JUCE creates these buttons only for a title bar it draws itself; with a native title bar all
    // three would be null.
    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getMaximiseButton(), nullptr);
    EXPECT_NE (window.getCloseButton(), nullptr);

    // Resizable by the border, with no resizer in the corner.
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (countChildrenOfType<juce::ResizableBorderComponent> (window), 1);
    EXPECT_EQ (countChildrenOfType<juce::ResizableCornerComponent> (window), 0);
}

TEST (HelpWindow, ContentIsOneReadOnlyWrappingEditorWithTheInstructions)
{
    OrbelundHelpWindowClass window;

    auto* content = contentOf (window);
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (content->getNumChildComponents(), 1);

    auto* editor = dynamic_cast<juce::TextEditor*> (content->getChildComponent (0));
    ASSERT_NE (editor, nullptr);

    EXPECT_TRUE (editor->isVisible());
    EXPECT_TRUE (editor->isReadOnly());
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_EQ (editor->getName(), juce::String());
    // Zero means that the text is shown as it is, with no character standing in for each letter.
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) 0);
    EXPECT_EQ (editor->getText(), Orbelundinstructions);
}

TEST (HelpWindow, EditorFillsTheContentWhateverTheWindowSize)
{
    OrbelundHelpWindowClass window;
    window.centreWithSize (550, 400);

    auto* content = contentOf (window);
    auto* editor = editorOf (window);
    // Covers content as well, since editorOf gives null when there is no content.
    ASSERT_NE (editor, nullptr);

    const struct
    {
        // The sizes shrink, grow, and then change width and height in opposite directions, so a
        // layout done only once would fail.
        int width, height;
    } sizes[] = { { 550, 400 }, { 300, 200 }, { 900, 700 }, { 420, 650 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        window.setSize (size.width, size.height);

        // Resizing must not replace the content. A mismatch ends the test here, before the old
        // pointer is used.
        ASSERT_EQ (window.getContentComponent(), content);
        EXPECT_FALSE (content->getLocalBounds().isEmpty());
        EXPECT_LE (content->getWidth(), size.width);
        EXPECT_LT (content->getHeight(), size.height); // the title bar takes its share
        EXPECT_EQ (editor->getBounds(), content->getLocalBounds());
    }
}

TEST (HelpWindow, TextWrapsAtTheEditorsWidth)
{
    OrbelundHelpWindowClass window;
    auto* editor = editorOf (window);
    ASSERT_NE (editor, nullptr);

    // Both sizes have the same height, so only the width can account for the difference in text
    // height.
    window.setSize (1000, 400);
    const auto wideHeight = editor->getTextHeight();

    window.setSize (250, 400);
    EXPECT_LE (editor->getTextWidth(), editor->getWidth());
    EXPECT_GT (editor->getTextHeight(), wideHeight);
    EXPECT_EQ (editor->getText(), Orbelundinstructions); // wrapping adds no line breaks
}

TEST (HelpWindow, TypingOrPastingChangesNothing)
{
    OrbelundHelpWindowClass window;
    window.centreWithSize (550, 400);
    window.setVisible (true);

    auto* editor = editorOf (window);
    ASSERT_NE (editor, nullptr);
    // With the caret after the last character, backspace has something in front of it to delete if
    // the editor accepted edits.
    editor->moveCaretToEnd();

    const juce::KeyPress keys[] = {
        juce::KeyPress ('x', juce::ModifierKeys(), 'x'),
        juce::KeyPress (juce::KeyPress::returnKey),
        juce::KeyPress (juce::KeyPress::backspaceKey),
        juce::KeyPress (juce::KeyPress::deleteKey),
        juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0),
        juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0),
        juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
    };

    for (const auto& key : keys)
    {
        // The key goes straight to the editor, so the test doesn't depend on keyboard focus. The
        // return value is ignored: an editor may consume a key as long as the text stays the same.
        editor->keyPressed (key);
        EXPECT_EQ (editor->getText(), Orbelundinstructions) << key.getTextDescription();
    }

    // Gives the direct paste below a known text to insert.
    juce::SystemClipboard::copyTextToClipboard ("pasted");
    editor->paste();
    EXPECT_EQ (editor->getText(), Orbelundinstructions);
}

TEST (HelpWindow, CloseButtonHidesAndTheSameWindowShowsAgain)
{
    OrbelundHelpWindowClass window;
    auto* content = contentOf (window);
    auto* editor = editorOf (window);
    ASSERT_NE (editor, nullptr);

    window.setVisible (true);
    window.centreWithSize (550, 400);
    ASSERT_TRUE (window.isVisible());

    // Calls the handler itself, without a click. Hiding has to leave the window on the desktop
    // with its content, because showing it again is only a setVisible and a centreWithSize.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getContentComponent(), content);

    // What the update panel's help button does.
    window.setVisible (true);
    window.centreWithSize (550, 400);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getWidth(), 550);
    EXPECT_EQ (window.getHeight(), 400);
    EXPECT_EQ (window.getContentComponent(), content);
    EXPECT_EQ (editorOf (window), editor);
    EXPECT_EQ (editor->getText(), Orbelundinstructions);
}

TEST (HelpWindow, TitleBarCloseButtonOnlyHides)
{
    OrbelundHelpWindowClass window;
    window.centreWithSize (550, 400);
    window.setVisible (true);
    auto* content = contentOf (window);

    ASSERT_NE (window.getCloseButton(), nullptr);
    window.getCloseButton()->triggerClick(); // delivered through the message loop

    // The click is still queued when triggerClick returns, so the window's state can't be checked
    // until messages have run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return !window.isVisible(); }));
    EXPECT_EQ (window.getContentComponent(), content);
    EXPECT_EQ (window.getName(), "Firmware Update Help");
}

TEST (HelpWindow, ScrollBarOnlyWhenTheTextIsTallerThanTheEditor)
{
    // Built at no size, the editor first wraps the text at a width of nothing; that must not
    // leave a scroll bar, and narrower wrapping, behind at the window's own size.
    OrbelundHelpWindowClass window;
    auto* editor = editorOf (window);
    ASSERT_NE (editor, nullptr);
    auto* scrollBar = verticalScrollBarOf (*editor);
    ASSERT_NE (scrollBar, nullptr);

    const struct
    {
        int width, height;
        // 550 x 400 comes again after 300 x 200 to show that a bar that has appeared goes away
        // once the text fits.
        bool scrolls;
    } sizes[] = { { 550, 400, false }, { 300, 200, true }, { 550, 400, false }, { 900, 700, false } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        window.centreWithSize (size.width, size.height);

        EXPECT_EQ (scrollBar->isVisible(), size.scrolls);
        // Ties the bar to the measured text: at 300 x 200 the text must really be taller than the
        // editor, and at the other sizes it must fit.
        EXPECT_EQ (editor->getTextHeight() > editor->getHeight(), size.scrolls);
    }
}

TEST (HelpWindow, EscapeHidesTheWindowOtherKeysDoNot)
{
    const struct
    {
        juce::KeyPress key;
        bool hides;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress ('x', juce::ModifierKeys(), 'x'), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
        { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' '), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // A new window for each key, since Escape leaves its window hidden.
        OrbelundHelpWindowClass window;
        window.centreWithSize (550, 400);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);

        // As the window system delivers a key: to the focused component, or to the window
        // when nothing in it has the focus, and on up to the window.
        window.getPeer()->handleKeyPress (c.key);
        // Lets anything the key has posted take effect first; without this, a key that hides the
        // window late would pass as one that doesn't.
        pumpMessages();

        EXPECT_EQ (window.isVisible(), !c.hides);
    }
}
