/*
 * Cuts markup text into tokens and fills lines with them. LayoutMarkupText picks the font and code
 * page and calls WrapMarkupText, which takes its tokens from TokenizeMarkupText. The tokens joined
 * together give the normalised text again; spaces are dropped only when a line is filled, at its
 * start.
 */
#include "gui/WordWrap.h"

#include <cstring>

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupLine.h"
#include "platform/CharType.h"

namespace {

// The zero test is needed because strchr also finds the terminating zero of the list.
bool IsBreakAfter(char c) { return c != 0 && std::strchr(".,:;!?\"')-=%", c) != nullptr; }
bool IsOpening(char c) { return c == '"' || c == '\'' || c == '('; }

class Tokenizer {
public:
    Tokenizer(const std::string& text, uint32_t codePage) : text_(text), codePage_(codePage) {}

    std::vector<std::string> Run()
    {
        std::vector<std::string> tokens;
        for (size_t i = 0; i < text_.size();) {
            const size_t end = TokenEnd(i);
            tokens.push_back(text_.substr(i, end - i));
            i = end;
        }
        return tokens;
    }

private:
    bool IsWordChar(size_t i) const
    {
        return i < text_.size() && platform::IsAlphaNumericByte(static_cast<uint8_t>(text_[i]), codePage_);
    }

    // An inline or line code with at least three characters after its "#".
    bool CodeStarts(size_t i) const
    {
        // "#{a}" just qualifies; "#{}" is read as plain characters.
        return text_[i] == '#' && i + 1 < text_.size() && (text_[i + 1] == '{' || text_[i + 1] == '[') &&
               text_.size() - i - 1 >= 3;
    }

    size_t TokenEnd(size_t i) const
    {
        if (text_[i] == '\n') return i + 1;
        if (CodeStarts(i)) {
            const char closing = text_[i + 1] == '{' ? '}' : ']';
            size_t end = text_.find_first_of(std::string(1, closing) + "\n", i + 2);
            if (end == std::string::npos) return text_.size();
            // An unclosed code stops before the line feed, which must stay a token of its own to
            // end the line.
            if (text_[end] == '\n') return end;
            ++end;
            if (end < text_.size() && IsBreakAfter(text_[end])) ++end;
            return end;
        }
        const bool word = IsWordChar(i) || (IsOpening(text_[i]) && IsWordChar(i + 1));
        size_t j = i + 1;
        // One punctuation mark joins the word before it, and letters may go on after it: "don't"
        // and "1,000" stay whole, while "wait..." gives "wait." and "..". An opening bracket or
        // double quote before a letter starts a new token, so "say (hi)" gives "say", " " and
        // "(hi)".
        for (; j < text_.size(); ++j) {
            const char c = text_[j];
            if (c == '\n' || CodeStarts(j)) break;
            if (c != '\'' && IsOpening(c) && IsWordChar(j + 1)) break;
            if (IsWordChar(j)) {
                if (!word) break;
                continue;
            }
            if (word && !(IsWordChar(j - 1) && IsBreakAfter(c))) break;
        }
        return j;
    }

    const std::string& text_;
    const uint32_t codePage_;
};

std::string WithoutLeadingSpaces(const std::string& token)
{
    const size_t first = token.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : token.substr(first);
}

}  // namespace

std::vector<std::string> TokenizeMarkupText(const std::string& text, uint32_t codePage)
{
    std::string normal = text;
    // Pairs go before the single "\r"; the other way round "\r\n" would become two line feeds.
    ReplaceAll(normal, "\n\r", "\n");
    ReplaceAll(normal, "\r\n", "\n");
    ReplaceAll(normal, "\r", "\n");
    return Tokenizer(normal, codePage).Run();
}

std::vector<std::string> WrapMarkupText(const std::string& text, float widthLimit, Font& font, uint32_t codePage)
{
    std::vector<std::string> lines;
    std::string line;
    float width = 0.0f;
    bool afterCode = false;
    auto measure = [&font](const std::string& piece, bool asMarkup) {
        if (!asMarkup) return font.GetTextWidth(piece);
        float w = 0, h = 0;
        MeasureMarkupText(font, piece, w, h);
        return w;
    };
    for (const std::string& token : TokenizeMarkupText(text, codePage)) {
        const bool isCode = !token.empty() && token[0] == '#';
        // A line feed ends its line whatever the width: it is never wrapped onto a line of its own.
        if (widthLimit > 1.0f && !token.empty() && token != "\n") {
            // Codes can alter the width, so the whole line is measured again at a code and at the
            // token after it; other tokens just add their own.
            if (isCode || afterCode) width = measure(line + token, true);
            else width += font.GetTextWidth(token);
            // Five units of slack: with a limit of 100 a line breaks from 105 on. A token too wide
            // for an empty line is kept whole.
            if (width >= widthLimit + 5 && !line.empty()) {
                lines.push_back(line);
                line.clear();
                width = measure(WithoutLeadingSpaces(token), isCode || afterCode);
            }
        }
        afterCode = isCode;
        if (token == "\n") {
            // Pushed even when empty, so blank lines survive. An empty rest at the end is not:
            // "a\n" gives one line.
            lines.push_back(line);
            line.clear();
            width = 0.0f;
            continue;
        }
        line += line.empty() ? WithoutLeadingSpaces(token) : token;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> LayoutMarkupText(const std::string& text, float widthLimit, int32_t fontSlot)
{
    LocaleManager& locale = *Singleton<LocaleManager>::Instance();
    IntrusivePtr<Font> font = locale.GetFont(fontSlot);
    if (!font) font = locale.GetFont(0);
    // Without a font no width can be measured, so the text is only split into lines.
    if (!font) return SplitLines(text);
    return WrapMarkupText(text, widthLimit, *font, static_cast<uint32_t>(locale.GetCodePage()));
}
