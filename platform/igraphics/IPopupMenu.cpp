/*
 * Builds a tree of menu items and looks items up in it. The adding overloads all end in
 * AddItem(Item*, int), which takes ownership, and index-based calls go through the bounds-checked
 * GetItem, so a bad index reads as no item. The vector moves only the owning pointers, so an Item*
 * stays valid while others are added, until Clear or the menu's destruction.
 */
#include "igraphics/IPopupMenu.h"

#include <cstring>

namespace iplug::igraphics {

IPopupMenu::Item::Item(const char* str, int flags, int tag) : mText(str ? str : ""), mFlags(flags), mTag(tag) {}

IPopupMenu::Item::Item(const char* str, IPopupMenu* pSubMenu) : mText(str ? str : ""), mSubmenu(pSubMenu) {}

IPopupMenu::Item::~Item() = default;

IPopupMenu::IPopupMenu(const char* rootTitle, int prefix, bool multiCheck, std::initializer_list<const char*> items)
    : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mMultiCheck(multiCheck) {
  for (const char* text : items) AddItem(text);
}

IPopupMenu::~IPopupMenu() = default;

IPopupMenu::Item* IPopupMenu::AddItem(Item* pItem, int index) {
  // Owned from here on, so the item is freed if growing the vector throws.
  std::unique_ptr<Item> item(pItem);
  if (!item) return nullptr;
  // With 3 items, index 1 inserts before the second item, while 3 or -1 appends.
  if (index < 0 || index >= NItems()) {
    mItems.push_back(std::move(item));
    return mItems.back().get();
  }
  return mItems.insert(mItems.begin() + index, std::move(item))->get();
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* str, int index, int itemFlags) {
  return AddItem(new Item(str, itemFlags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* str, IPopupMenu* pSubMenu, int index) {
  return AddItem(new Item(str, pSubMenu), index);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index) { return AddItem(new Item("", Item::kSeparator), index); }


const char* IPopupMenu::GetItemText(int idx) const {
  const Item* item = GetItem(idx);
  return item ? item->GetText() : "";
}

void IPopupMenu::CheckItem(int idx, bool state) {
  if (Item* item = GetItem(idx)) item->SetChecked(state);
}

bool IPopupMenu::IsItemChecked(int idx) const {
  const Item* item = GetItem(idx);
  return item && item->GetChecked();
}

void IPopupMenu::Clear(bool resetEverything) {
  if (resetEverything) {
    mPrefix = 0;
    mMultiCheck = false;
    mChosenItemIdx = -1;
  }
  // The root title survives either way. Without the reset the chosen index stays as well, and can
  // name a different item once the menu is refilled.
  mItems.clear();
}

IPopupMenu::Item* IPopupMenu::FindItem(const char* path, IPopupMenu** pHolder, int* pIndex) {
  if (!path) return nullptr;
  IPopupMenu* menu = this;
  const char* segment = path;
  for (;;) {
    const char* slash = std::strchr(segment, '/');
    const size_t len = slash ? static_cast<size_t>(slash - segment) : std::strlen(segment);
    int found = -1;
    for (int i = 0; i < menu->NItems(); ++i) {
      const Item* item = menu->GetItem(i);
      // The length test keeps the segment "Graph" from matching "Graph Color". Separators are
      // skipped because their empty text would match an empty segment, as in "A//B". Of equal
      // texts, the first wins.
      if (!item->GetIsSeparator() && std::strlen(item->GetText()) == len &&
          std::strncmp(item->GetText(), segment, len) == 0) {
        found = i;
        break;
      }
    }
    if (found < 0) return nullptr;
    Item* item = menu->GetItem(found);
    // The outputs are written only on success. For "Graph Color/Orange" the second pass ends here,
    // with the sub-menu as holder and Orange's index inside it.
    if (!slash) {
      if (pHolder) *pHolder = menu;
      if (pIndex) *pIndex = found;
      return item;
    }
    menu = item->GetSubmenu();
    if (!menu) return nullptr;
    segment = slash + 1;
  }
}

}  // namespace iplug::igraphics
