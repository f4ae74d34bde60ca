-- Heals when health or mana fall under the thresholds of the active profile.
local profile = storage.profile or {}
local healthBelow = profile.healthBelow or 70
local manaBelow = profile.manaBelow or 40
macro(200, "Cura", function()
  if hppercent() < healthBelow then say(profile.healSpell or "exura") end
  if manapercent() < manaBelow then useWith(profile.manaPotion or 268, player) end
end)
