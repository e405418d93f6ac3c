#include "core/definitions/middlex_TreeBuilder.h"

#include <string>

#include "core/definitions/middlex_Attributes.h"
#include "core/definitions/middlex_Text.h"
#include "core/definitions/middlex_TextForm.h"
#include "platform/Text.h"

namespace tresk {

void TTreeBuilder::Build(std::string_view text) {
    TTokenizer tokenizer(text);
    TParsePrimative primitive;
    while (tokenizer.Next(primitive)) {
        if (primitive.kind == TParsePrimative::Kind::Data) {
            if (!pieces_.empty() || !middlex::IsBlank(primitive.text)) {
                pieces_.push_back(primitive.text);
            }
        } else {
            OnTag(primitive.text);
        }
    }
    MarkSubtreesThatDoNotRoundTrip();
}

// Whether an element reads back depends on what it holds, known only now. The mark goes
// to the element and its ancestors: their text forms hold its text form.
void TTreeBuilder::MarkSubtreesThatDoNotRoundTrip() {
    for (TMiddleXNode* node : suspects_) {
        if (ElementTextFormRoundTrips(*node)) continue;
        for (TMiddleXNode* n = node; n && !n->textFormDiffers_; n = n->parent_) {
            n->textFormDiffers_ = true;
        }
    }
    suspects_.clear();
}

TMiddleXNode& TTreeBuilder::AddChildTo(TMiddleXNode& parent) {
    if (!parent.body_.empty()) suspects_.push_back(&parent);
    return parent.AddChild();
}

void TTreeBuilder::OnTag(std::string_view tag) {
    const size_t slash = tag.find('/');
    if (slash == tag.size() - 1) {
        OnEmptyElement(tag);
    } else if (tag.front() == '/') {
        OnClosingTag();
    } else if (tag.front() == '?') {
        // XML declarations and processing instructions carry nothing for the reader.
    } else {
        OnOpeningTag(tag);
    }
}

void TTreeBuilder::OnEmptyElement(std::string_view tag) {
    TMiddleXNode& child = AddChildTo(*current_);
    // Without a space the element stays unnamed, "NAME/" included.
    if (tag.find(' ') != std::string_view::npos) {
        ReadNameAndAttributes(child, tag);
    } else {
        suspects_.push_back(&child);
    }
    pieces_.clear();
}

void TTreeBuilder::OnClosingTag() {
    current_->body_ = TakeBody();
    if (!current_->body_.empty() && current_->childCount_ > 0) suspects_.push_back(current_);
    if (current_ != &root_ && current_->parent_) current_ = current_->parent_;
}

void TTreeBuilder::OnOpeningTag(std::string_view tag) {
    if (!current_->tag_.empty()) current_ = &AddChildTo(*current_);
    if (tag.find(' ') == std::string_view::npos) {
        current_->tag_ = tag;
        CheckRoundTrip(*current_, tag);
    } else {
        ReadNameAndAttributes(*current_, tag);
    }
    // The accumulator is kept: text before a child element becomes part of its body.
}

void TTreeBuilder::ReadNameAndAttributes(TMiddleXNode& node, std::string_view tag) {
    const size_t space = tag.find(' ');
    node.tag_ = tag.substr(0, space);
    CheckRoundTrip(node, node.tag_);
    // The character before ">" is never part of the attributes.
    ParseAttributes(
        tag.substr(space, tag.size() - 1 - space),
        [this, &node](std::string_view name, std::string_view value) {
            node.AddAttribute(name, value);
            if (!middlex::IsRoundTripSafeName(name) || !middlex::IsRoundTripSafeName(value)) {
                suspects_.push_back(&node);
            }
        });
}

void TTreeBuilder::CheckRoundTrip(TMiddleXNode& node, std::string_view name) {
    if (name.empty() || name.front() == '?' || !middlex::IsRoundTripSafeName(name)) {
        suspects_.push_back(&node);
    }
}

std::string_view TTreeBuilder::TakeBody() {
    while (!pieces_.empty() && middlex::IsBlank(pieces_.back())) pieces_.pop_back();
    std::string_view body;
    if (pieces_.size() == 1) {
        body = platform::TrimView(pieces_.front());
    } else if (pieces_.size() > 1) {
        std::string joined;
        for (std::string_view piece : pieces_) joined += piece;
        root_.store_->Charge(joined.size());
        body = platform::TrimView(root_.store_->KeepText(std::move(joined)));
    }
    pieces_.clear();
    return body;
}

}  // namespace tresk
