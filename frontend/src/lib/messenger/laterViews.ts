// The messenger's views that the first screen (the lists and the open chat) does without, as one
// module that loads after that screen has painted.
import ChatSearch from '../search/ChatSearch.svelte';
import MembersPopover from '../panels/MembersPopover.svelte';
import AccountMenu from '../profile/AccountMenu.svelte';
import PageOverlays from './PageOverlays.svelte';

export default { PageOverlays, AccountMenu, ChatSearch, MembersPopover };
