-- Opens corpses near the player and moves listed items to the loot backpack.
local wanted = storage.loot or {}
onContainerOpen(function(container)
  for _, item in ipairs(container:getItems()) do
    if wanted[item:getId()] then g_game.move(item, storage.lootBackpack or 1) end
  end
end)
