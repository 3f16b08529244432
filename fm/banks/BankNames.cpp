#include "fm/banks/BankTable.h"

// Shown by the bank list of the usage text; inner runs of spaces are part of the names.
const char* const bankNames[BankCount] = {
    "AIL (Star Control 3, Albion, Empire 2, Sensible Soccer, Settlers 2, many others)", // 0
    "HMI (Descent, Asterix)", // 1
    "HMI (Descent:: Int)", // 2
    "HMI (Descent:: Ham)", // 3
    "HMI (Descent:: Rick)", // 4
    "DMX (Doom           :: partially 4op)", // 5
    "DMX (Hexen, Heretic :: partially 4op)", // 6
    "AIL (Warcraft 2)", // 7
    "AIL (SimFarm, SimHealth :: 4op)", // 8
    "AIL (SimFarm, Settlers, Serf City)", // 9
    "AIL (Air Bucks, Blue And The Gray, America Invades, Terminator 2029)", // 10
    "AIL (Ultima Underworld 2)", // 11
    "AIL (Caesar 2 :: partially 4op, MISSING INSTRUMENTS)", // 12
    "AIL (Death Gate)", // 13
    "AIL (Kasparov's Gambit)", // 14
    "AIL (High Seas Trader :: MISSING INSTRUMENTS)", // 15
    "AIL (Discworld, Grandest Fleet, Pocahontas, Slob Zone 3d, Ultima 4, Zorro)", // 16
    "AIL (Syndicate)", // 17
    "AIL (Guilty, Orion Conspiracy, Terra Nova Strike Force Centauri :: 4op)", // 18
    "AIL (Magic Carpet 2)", // 19
    "AIL (Jagged Alliance)", // 20
    "AIL (When Two Worlds War :: 4op, MISSING INSTRUMENTS)", // 21
    "AIL (Bards Tale Construction :: MISSING INSTRUMENTS)", // 22
    "AIL (Return to Zork)", // 23
    "AIL (Theme Hospital)", // 24
    "AIL (Inherit The Earth)", // 25
    "AIL (Inherit The Earth, file two)", // 26
    "AIL (Little Big Adventure :: 4op)", // 27
    "AIL (Wreckin Crew)", // 28
    "AIL (FIFA International Soccer)", // 29
    "AIL (Starship Invasion)", // 30
    "AIL (Super Street Fighter 2 :: 4op)", // 31
    "AIL (Lords of the Realm :: MISSING INSTRUMENTS)", // 32
    "AIL (Syndicate Wars)", // 33
    "AIL (Bubble Bobble Feat. Rainbow Islands, Z)", // 34
    "AIL (Warcraft)", // 35
    "AIL (Terra Nova Strike Force Centuri :: partially 4op)", // 36
    "AIL (System Shock :: partially 4op)", // 37
    "AIL (Advanced Civilization)", // 38
    "AIL (Battle Chess 4000 :: partially 4op, melodic only)", // 39
    "AIL (Ultimate Soccer Manager :: partially 4op)", // 40
    "HMI (Theme Park)", // 41
    "HMI (3d Table Sports, Battle Arena Toshinden)", // 42
    "HMI (Aces of the Deep)", // 43
    "HMI (Earthsiege)", // 44
    "HMI (Anvil of Dawn)", // 45
    "AIL (Master of Magic, Master of Orion 2 :: 4op, std percussion)", // 46
    "AIL (Master of Magic, Master of Orion 2 :: 4op, orchestral percussion)", // 47
    "SB (Action Soccer)", // 48
    "SB (3d Cyberpuck :: melodic only)", // 49
    "SB (Simon the Sorcerer :: melodic only)", // 50
    "Varrow 51 (selection of 4op and 2op)", // 51
};
