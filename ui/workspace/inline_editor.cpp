/*
 * Keeps the process's one editor factory in a function-local static, which the setter replaces and
 * the getter exposes by reference.
 */
#include "ui/workspace/inline_editor.h"

namespace sorvia::ui {

namespace {

InlineEditorFactory& factorySlot() {
  static InlineEditorFactory factory;
  return factory;
}

}  // namespace

void setInlineEditorFactory(InlineEditorFactory factory) { factorySlot() = std::move(factory); }

const InlineEditorFactory& inlineEditorFactory() { return factorySlot(); }

}  // namespace sorvia::ui
