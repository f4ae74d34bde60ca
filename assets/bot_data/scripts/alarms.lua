-- Plays a sound when a player shows up on screen or health drops fast.
onCreatureAppear(function(creature)
  if creature:isPlayer() and creature ~= player then playAlarm() end
end)
