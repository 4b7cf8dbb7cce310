// IPopupMenu: a menu tree. Items own their sub-menus; clearing or destroying
// a menu deletes its items with the sub-menus they own. The framework sets
// the chosen index on the menu that holds the chosen item. Main thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class IPopupMenu {
 public:
  class Item {
   public:
    enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kTitle = 1 << 1, kChecked = 1 << 2, kSeparator = 1 << 3 };

    explicit Item(const char* str, int flags = kNoFlags, int tag = -1);
    // Takes ownership of pSubMenu.
    Item(const char* str, IPopupMenu* pSubMenu);
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // Never null; an item made with a null text reads "".
    const char* GetText() const { return mText.c_str(); }
    void SetText(const char* str) { mText.assign(str ? str : ""); }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    int GetFlags() const { return mFlags; }
    int GetTag() const { return mTag; }
    void SetChecked(bool state) { mFlags = state ? (mFlags | kChecked) : (mFlags & ~kChecked); }
    void SetEnabled(bool state) { mFlags = state ? (mFlags & ~kDisabled) : (mFlags | kDisabled); }

   private:
    std::string mText;
    std::unique_ptr<IPopupMenu> mSubmenu;
    int mFlags = kNoFlags;
    int mTag = -1;
  };

  // prefix: item numbering style (0 none); multiCheck: several items may be
  // checked at once (a layer hint, not enforced).
  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false,
                      std::initializer_list<const char*> items = {});
  ~IPopupMenu();
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // Append (index -1) or insert; takes ownership of pItem. Returns it.
  Item* AddItem(Item* pItem, int index = -1);
  Item* AddItem(const char* str, int index = -1, int itemFlags = Item::kNoFlags);
  // Appends an item with one flag (AddItem("x", Item::kChecked)); flags
  // combined into an int go through the form above, after an index.
  Item* AddItem(const char* str, Item::Flags itemFlag) { return AddItem(str, -1, itemFlag); }
  // Appends an item that takes ownership of pSubMenu.
  Item* AddItem(const char* str, IPopupMenu* pSubMenu, int index = -1);
  Item* AddSeparator(int index = -1);

  int NItems() const { return static_cast<int>(mItems.size()); }
  // Null when idx names no item. Inline, like the item accessors, so that a
  // host window can read a menu it got from a module without linking the
  // layer.
  Item* GetItem(int idx) const {
    return idx >= 0 && idx < NItems() ? mItems[static_cast<size_t>(idx)].get() : nullptr;
  }
  const char* GetItemText(int idx) const;
  void CheckItem(int idx, bool state);
  bool IsItemChecked(int idx) const;

  // -1 until a choice; an index that names no item counts as no choice.
  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int idx) { mChosenItemIdx = idx; }
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  const char* GetRootTitle() const { return mRootTitle.c_str(); }
  void SetRootTitle(const char* str) { mRootTitle.assign(str ? str : ""); }
  int GetPrefix() const { return mPrefix; }
  bool GetMultiCheck() const { return mMultiCheck; }
  void SetPrefix(int prefix) { mPrefix = prefix; }
  void SetMultiCheck(bool multiCheck) { mMultiCheck = multiCheck; }

  // Deletes every item with the sub-menus it owns; with resetEverything also
  // the numbering style, the multi-check flag and the chosen index.
  void Clear(bool resetEverything = true);

  // The item at a path of item texts separated by '/', such as
  // "Graph Color/Orange", and the menu that holds it. Null when no item has
  // that path. A text that itself holds '/' cannot be named.
  Item* FindItem(const char* path, IPopupMenu** pHolder = nullptr, int* pIndex = nullptr);

 private:
  std::string mRootTitle;
  int mPrefix = 0;
  bool mMultiCheck = false;
  int mChosenItemIdx = -1;
  std::vector<std::unique_ptr<Item>> mItems;
};

}  // namespace iplug::igraphics
